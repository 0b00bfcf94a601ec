// The main window's comparison of client versions.
#include <gtest/gtest.h>

#include <QString>

#include "main_window.h"

// Versions compare part by part as numbers.
TEST(MainWindowVersion, ComparesPartByPartAsNumbers)
{
    // newer is the expected answer to "is a newer than b", so equal versions expect false.
    struct Row {
        const char *a, *b;
        bool newer;
    };
    const Row rows[] = {
        {"V7.06.1.52", "V7.06.1.51", true},
        {"V10.0.0.0", "V7.06.1.51", true},
        {"V7.06.1.51", "V7.06.1.51", false},
        {"V7.06.1.5", "V7.06.1.51", false},
        {"V7.6.1.51", "V7.06.1.51", false},
        {"V7.06.1.51.1", "V7.06.1.51", true},
        {"2.1.0", "V7.06.1.51", false},
        {"", "V7.06.1.51", false},
        {"V7.x.1.52", "V7.06.1.51", false},
        {"2.0.10", "2.0.9", true},
        {"2.0.9", "2.0.10", false},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(MainWindow::isVersionNewer(QString::fromLatin1(r.a), QString::fromLatin1(r.b)), r.newer)
            << r.a << " vs " << r.b;
    }
}
