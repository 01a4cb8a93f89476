// The kept peak indexes of history states: taken once, forgotten when their store leaves the
// history, oldest dropped first past the memory budget.
#include "document/IndexCache.h"

#include <QTest>

namespace {

// An index of `entries` entries whose first one carries `mark`.
TIndexData indexOf(size_t entries, int16_t mark)
{
    // The front entry is set to {-mark, mark}, so its Max equals mark; the tests read Max to tell
    // which of several kept indexes came back.
    TIndexData index(entries);
    index.front() = {int16_t(-mark), mark};
    return index;
}

// Bytes() counts entries times this size: keeping a, b, then a again with 10, 20 and 30 entries
// leaves 30 + 20 = 50 entries, because the newer "a" replaces the older one.
constexpr size_t EntryBytes = sizeof(TIndexType);

} // namespace

class tst_IndexCache : public QObject {
    Q_OBJECT
private slots:
    void takeGivesTheKeptIndexOnce()
    {
        TIndexCache cache;
        cache.Keep(QStringLiteral("a"), indexOf(10, 1));
        cache.Keep(QStringLiteral("b"), indexOf(20, 2));
        cache.Keep(QStringLiteral("a"), indexOf(30, 3));  // a newer index of the same store
        QCOMPARE(cache.Bytes(), 50 * EntryBytes);

        TIndexData index;
        QVERIFY(cache.Take(QStringLiteral("a"), index));
        QCOMPARE(index.size(), size_t(30));
        QCOMPARE(index.front().Max, int16_t(3));
        // Take removes what it returns, so a second Take of the same name fails, just as a name
        // never kept does.
        QVERIFY(!cache.Take(QStringLiteral("a"), index));
        QVERIFY(!cache.Take(QStringLiteral("c"), index));
        // Only b's 20 entries are left once a has been taken.
        QCOMPARE(cache.Bytes(), 20 * EntryBytes);
        cache.Clear();
        QCOMPARE(cache.Bytes(), size_t(0));
        QVERIFY(!cache.Holds(QStringLiteral("b")));
    }

    void oldestGoFirstPastTheBudget()
    {
        // The budget is 100 entries' worth of bytes.
        TIndexCache cache(100 * EntryBytes);
        cache.Keep(QStringLiteral("a"), indexOf(40, 1));
        cache.Keep(QStringLiteral("b"), indexOf(40, 2));
        cache.Keep(QStringLiteral("c"), indexOf(40, 3));
        // Three 40-entry indexes make 120 entries, over the 100 budget, so the oldest one, a, is
        // dropped and 80 entries remain.
        QVERIFY(!cache.Holds(QStringLiteral("a")));
        QVERIFY(cache.Holds(QStringLiteral("b")) && cache.Holds(QStringLiteral("c")));
        QCOMPARE(cache.Bytes(), 80 * EntryBytes);

        // An index bigger than the whole budget is not kept at all, and it doesn't push out b or c
        // either.
        cache.Keep(QStringLiteral("huge"), indexOf(101, 4));  // larger than the whole budget
        QVERIFY(!cache.Holds(QStringLiteral("huge")));
        QVERIFY(cache.Holds(QStringLiteral("b")) && cache.Holds(QStringLiteral("c")));
    }

    void retainForgetsWhatLeftTheHistory()
    {
        TIndexCache cache;
        for (const char *name : {"a", "b", "c"})
            cache.Keep(QString::fromLatin1(name), indexOf(10, 1));
        // Retain keeps only the listed names that are already held; "x" was never kept and is
        // simply ignored.
        cache.Retain({QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("x")});
        QVERIFY(cache.Holds(QStringLiteral("a")) && cache.Holds(QStringLiteral("c")));
        QVERIFY(!cache.Holds(QStringLiteral("b")));
        QCOMPARE(cache.Bytes(), 20 * EntryBytes);
        // An empty list forgets every index.
        cache.Retain({});
        QCOMPARE(cache.Bytes(), size_t(0));
    }
};

QTEST_GUILESS_MAIN(tst_IndexCache)
#include "tst_IndexCache.moc"
