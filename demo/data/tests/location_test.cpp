#include <gtest/gtest.h>

#include <QDir>

#include "demo/data/DatabaseLocation.h"

using demo::data::DatabaseLocation;

TEST(DatabaseLocation, FromEnvironment)
{
    struct Case {
        const char *database, *dataDir, *xdg;
        QString file;
    };
    const QString home = QDir::homePath();
    const Case cases[] = {
        {"", "/srv/q", "/x", "/srv/q/contacts.sqlite"},
        {"", "", "/x", "/x/quillnet/contacts.sqlite"},
        {"", "", "", home + "/.local/share/quillnet/contacts.sqlite"},
    };
    for (const Case& c : cases) {
        qputenv("QUILLNET_DATABASE", c.database);
        qputenv("QUILLNET_DATA_DIR", c.dataDir);
        qputenv("XDG_DATA_HOME", c.xdg);
        const DatabaseLocation l = DatabaseLocation::fromEnvironment();
        EXPECT_EQ(l.engine, DatabaseLocation::Engine::Sqlite);
        EXPECT_EQ(l.sqliteFile, c.file);
    }
    qputenv("QUILLNET_DATABASE", "postgresql://ann:p%40ss@db.example.org:6543/contacts");
    const DatabaseLocation pg = DatabaseLocation::fromEnvironment();
    EXPECT_EQ(pg.engine, DatabaseLocation::Engine::PostgreSql);
    EXPECT_EQ(pg.user, "ann");
    EXPECT_EQ(pg.password, "p@ss");
    EXPECT_EQ(pg.host, "db.example.org");
    EXPECT_EQ(pg.port, 6543);
    EXPECT_EQ(pg.databaseName, "contacts");
    EXPECT_FALSE(pg.describe().contains("p@ss"));

    // A mistyped address must not quietly fall back to a local file.
    qputenv("QUILLNET_DATABASE", "postgresql://ann:secret@/");
    const DatabaseLocation broken = DatabaseLocation::fromEnvironment();
    EXPECT_FALSE(broken.isValid());
    EXPECT_FALSE(broken.describe().contains("secret"));
    EXPECT_EQ(DatabaseLocation::fromPostgresUrl("postgresql://h/db").port, 5432);
    qunsetenv("QUILLNET_DATABASE");
    qunsetenv("QUILLNET_DATA_DIR");
    qunsetenv("XDG_DATA_HOME");
}
