#pragma once

#include "engine/SearchTypes.h"
#include "ui/wizards/frame/WizardPage.h"

#include <array>

class CRichTextLabel;
class QFrame;

// The first page: the four search methods as links. A link sets the method, empties the
// selections, prepares what the method needs and moves the wizard on at once.
class CSWSearchTypePage : public CWizardPage
{
    Q_OBJECT
public:
    static constexpr int kPageId = 106;

    explicit CSWSearchTypePage(SearchSelection& selection);

    int OnCreatePage() override;
    void UpdateTexts() override;
    void OnSetActive() override;

    // The link handlers, also for tests.
    void ChooseMethod(SearchMethod method);
    CRichTextLabel* Text(int index) const { return m_texts[index]; }

private:
    SearchSelection& m_selection;
    // Heading, then each method's link and its description.
    std::array<CRichTextLabel*, 9> m_texts{};
    QFrame* m_line = nullptr;
};
