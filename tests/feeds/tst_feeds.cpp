#include <QTest>
class FeedsTest : public QObject { Q_OBJECT };
QTEST_MAIN(FeedsTest)
#include "tst_feeds.moc"
