#pragma once

#include "ui/main/filter/FilterOptions.h"

#include <QDate>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

// The results filter's options: four criteria, each with a check box that enables its controls and
// is drawn bold while checked, and the layout of the filtered tree. OK writes the edited values into
// the record given; Cancel leaves it alone. A bound edited past the other one takes the other's
// value when its editing ends (the focus leaves it, Return, or OK), never while it is typed.
class CFilterOptionsDlg : public QDialog
{
    Q_OBJECT

public:
    CFilterOptionsDlg(FilterOptions& options, QWidget* parent = nullptr);

    void accept() override;

private:
    void BuildControls();
    void LoadOptions();
    void OnNameChecked();
    void OnDateChecked();
    void OnSizeChecked();
    void OnStatusChecked();
    void UpdateViewEnabled();
    // Keeps the range of the bound whose editing ended ordered; nothing for another widget.
    void OrderBound(QWidget* edited);
    void ShowMaskHelp();

    FilterOptions& m_options;
    QDate m_initialFrom;
    QDate m_initialTo;
    // The bound edited since its range was last put in order, if any.
    QWidget* m_editedBound = nullptr;

    QCheckBox* m_nameBox = nullptr;
    QLineEdit* m_mask = nullptr;
    QLabel* m_maskHelp = nullptr;
    QCheckBox* m_dateBox = nullptr;
    QLabel* m_dateFromLabel = nullptr;
    QDateEdit* m_dateFrom = nullptr;
    QLabel* m_dateToLabel = nullptr;
    QDateEdit* m_dateTo = nullptr;
    QLabel* m_dateTypeLabel = nullptr;
    QComboBox* m_dateType = nullptr;
    QCheckBox* m_sizeBox = nullptr;
    QLabel* m_sizeFromLabel = nullptr;
    QLineEdit* m_sizeFrom = nullptr;
    QLabel* m_sizeToLabel = nullptr;
    QLineEdit* m_sizeTo = nullptr;
    QCheckBox* m_statusBox = nullptr;
    QComboBox* m_minStatus = nullptr;
    QLabel* m_viewLabel = nullptr;
    QComboBox* m_view = nullptr;
};
