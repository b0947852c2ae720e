// The open dialog's filters against the load rule: every name the Load command reads is
// offered by the combined filter and its own format's filter, in lower and upper case, and
// nothing the combined filter offers is refused.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <string>

#include "editions/ImageTexts.h"
#include "job/ImageJob.h"
#include "operations/widgets/FileFilter.h"

namespace kelvor::testing {
namespace {

// The patterns inside "Name (p1 p2 ...)".
QStringList PatternsOf(const QString& filter) {
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    return filter.mid(open + 1, filter.size() - open - 2).split(QLatin1Char(' '));
}

bool Offers(const QString& filter, const QString& name) {
    for (const QString& pattern : PatternsOf(filter)) {
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern));
        if (re.match(name).hasMatch()) return true;
    }
    return false;
}

TEST(OpenFilter, OffersEveryAcceptedExtensionInBothCases) {
    const QStringList filters = ops::ToQtNameFilters(editions::imageTexts().OpenFilter);
    ASSERT_EQ(filters.size(), 5);
    const QString& binary = filters[1];
    const QString& intel = filters[2];
    const QString& motorola = filters[3];
    const QString& combined = filters[4];
    struct Case {
        const char* name;
        const QString* own;
    };
    const Case cases[] = {
        {"prog.bin", &binary},   {"prog.hex", &intel},    {"prog.s19", &motorola},
        {"prog.s28", &motorola}, {"prog.s37", &motorola}, {"prog.srec", &motorola},
        {"prog.mot", &motorola}, {"prog.s", &motorola},
    };
    for (const Case& c : cases) {
        for (const QString& name :
             {QString::fromLatin1(c.name), QString::fromLatin1(c.name).toUpper()}) {
            SCOPED_TRACE(name.toStdString());
            ASSERT_NE(job::ObjectFormatOf(name.toStdString()), job::ObjectFormat::Unknown);
            EXPECT_TRUE(Offers(*c.own, name)) << c.own->toStdString();
            EXPECT_TRUE(Offers(combined, name)) << combined.toStdString();
        }
    }
    // The combined filter offers nothing the load would refuse.
    for (const QString& pattern : PatternsOf(combined)) {
        const std::string example =
            QString(pattern).replace(QLatin1Char('*'), "prog").toStdString();
        EXPECT_NE(job::ObjectFormatOf(example), job::ObjectFormat::Unknown) << example;
    }
    EXPECT_TRUE(Offers(filters[0], QStringLiteral("anything.txt")));
}

}  // namespace
}  // namespace kelvor::testing
