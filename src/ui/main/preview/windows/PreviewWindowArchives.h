#pragma once

#include <QPointer>

#include "ui/main/preview/windows/ArchiveListing.h"
#include "ui/main/preview/windows/PreviewWindow.h"

#include <QTableWidget>

// The archive preview: the members of a ZIP (also DOCX, XLSX, PPTX), RAR or CAB in a list with their
// sizes and times. Nothing is decompressed.
class CPreviewWindowArchives : public CPreviewWindow
{
public:
    ~CPreviewWindowArchives() override { Destroy(); }

    // 0 listed; -1 extension not handled; -3 the reader refused the data; -4 no members; -2 on an
    // exception.
    int Create(QWidget* page, const uint8_t* data, uint32_t size, std::wstring extension) override;
    // Sets the column captions again from the language texts.
    void UpdateTexts() override;
    void Destroy() override;

    QTableWidget* List() const { return m_list; }

private:
    int Load(const uint8_t* data, uint32_t size, const std::wstring& extension);

    ArchiveKind m_kind = ArchiveKind::None;
    QPointer<QTableWidget> m_list;
};
