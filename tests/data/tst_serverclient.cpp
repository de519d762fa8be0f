// The PostgreSQL client library is loaded when the server engine is first
// named, not linked: this program links the data module without it, as the
// station does.
#include "data/dberror.h"
#include "data/kolvinstallation.h"
#include "data/librarylookup.h"
#include "data/serverclient.h"
#include "tests/support/loadedlibraries.h"

#include <QTest>
#include <dlfcn.h>

class TestServerClient : public QObject
{
    Q_OBJECT

private slots:
    void missingLibraryIsNamed()
    {
        void *handle = reinterpret_cast<void *>(1);
        const QString text = data::openServerClient("libpq-nicht-da.so.5", &handle);
        QVERIFY(!handle);
        QVERIFY2(text.startsWith("Die PostgreSQL-Clientbibliothek (libpq-nicht-da.so.5) fehlt: "), qPrintable(text));
        // The loader's own reason follows, and what to install.
        QVERIFY2(text.contains("libpq-nicht-da.so.5: cannot open shared object file"), qPrintable(text));
        QVERIFY2(text.contains("libpq5"), qPrintable(text));
    }

    // Every call through a library that cannot be opened says why, not only
    // the first (the loader forgets its reason once asked); a library
    // without the function names both.
    void aLookupTellsWhatIsMissing()
    {
        const data::LibraryLookup missing("libnicht-da.so.1", QStringLiteral("%1 fehlt: %2"),
                                          QStringLiteral("%1 ohne %2"));
        QVERIFY(!missing.handle());
        for (int call = 1; call <= 2; ++call) {
            QString told;
            try {
                missing.function("irgendwas");
            } catch (const DbError &e) {
                told = e.text();
            }
            QVERIFY2(told.startsWith("libnicht-da.so.1 fehlt: libnicht-da.so.1: cannot open shared object file"),
                     qPrintable(QStringLiteral("call %1: %2").arg(call).arg(told)));
        }

        const data::LibraryLookup libc("libc.so.6", QStringLiteral("%1 fehlt: %2"), QStringLiteral("%1 ohne %2"));
        QCOMPARE(libc.missing(), QString());
        QVERIFY(libc.function("malloc"));
        QString told;
        try {
            libc.function("gibt_es_nicht");
        } catch (const DbError &e) {
            told = e.text();
        }
        QCOMPARE(told, QString("libc.so.6 ohne gibt_es_nicht"));
    }

    void loadedAtFirstNeedOnly()
    {
        QVERIFY(!libraryLoaded("libpq.so"));
        // Reading a connection string is the first need here; it goes to the library's own parser.
        QCOMPARE(kolv::connectTimeoutSeconds("host=db connect_timeout=4"), 4);
        QVERIFY(libraryLoaded("libpq.so"));
        QCOMPARE(data::serverClientMissing(), QString());
        // One copy of it, whoever loads it next (Qt's driver links it by this name).
        void *again = dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
        QVERIFY(again);
        dlclose(again);
    }
};

QTEST_GUILESS_MAIN(TestServerClient)
#include "tst_serverclient.moc"
