// The support mails' subjects.
#include "ui/main/SupportMail.h"

#include <gtest/gtest.h>

namespace {

// Each subject starts with the product, the major and minor versions joined by a dot, and the
// build date in brackets before a slash. Only feature and bug requests then add a prefix for the
// user's own text.
TEST(SupportMailSubject, ThreeRequests)
{
    EXPECT_EQ(SupportMailSubject(SupportRequest::SuggestAFeature, "Ondrevo", "3", "0", "Dec 14 2026"),
              "Ondrevo 3.0 [Dec 14 2026] / Need a feature: ");
    EXPECT_EQ(SupportMailSubject(SupportRequest::ReportABug, "Ondrevo", "3", "0", "Dec 14 2026"),
              "Ondrevo 3.0 [Dec 14 2026] / Found a bug: ");
    EXPECT_EQ(SupportMailSubject(SupportRequest::RequestInformation, "Ondrevo", "3", "0", "Dec 14 2026"),
              "Ondrevo 3.0 [Dec 14 2026] / ");
}

} // namespace
