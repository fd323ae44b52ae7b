#pragma once

// Whether the result list's headings label its cells: every column's cells hold what its heading
// names, whichever layout each of them was built for.
#include <QString>

#include <algorithm>

#include <gtest/gtest.h>

#include "ui/kits/QtText.h"
#include "ui/main/models/ResultListCells.h"
#include "ui/main/models/ResultListModel.h"

inline void ExpectHeadingsLabelTheCells(const CResultListModel& model, int maxRows = 20)
{
    ASSERT_GT(model.rowCount(), 0) << "no file in the list to compare with";
    const ResultListTexts texts = ResultListTexts::FromLanguage();
    for (int column = 0; column < model.columnCount(); ++column) {
        const QString heading = model.headerData(column, Qt::Horizontal).toString();
        // The heading's column in the layout that has it (the file-types layout has every heading).
        int32_t named = -1;
        for (int32_t c = 0; c < ListColumnCount(kFileTypesView); ++c) {
            if (LanguageText(ListColumnHeading(kFileTypesView, c)) == heading)
                named = c;
        }
        ASSERT_GE(named, 0) << "unknown heading " << heading.toStdString();
        for (int row = 0; row < std::min(model.rowCount(), maxRows); ++row) {
            const FoundItem* item = model.ItemAt(row);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(model.index(row, column).data().toString().toStdString(),
                      QStringFromWide(ResultListCellText(*item, kFileTypesView, named, texts)).toStdString())
                << "column " << column << " \"" << heading.toStdString() << "\", row " << row;
        }
    }
    // And no heading is missing: the cells' layout has as many columns as the headings.
    EXPECT_EQ(model.columnCount(), ListColumnCount(model.View()));
}
