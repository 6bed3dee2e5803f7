#pragma once
// Which database the contact data lives in.
#include <QString>

namespace demo::data {

struct DatabaseLocation {
    enum class Engine { Sqlite, PostgreSql } engine = Engine::Sqlite;
    QString sqliteFile;                          // Sqlite: full path of the file
    QString host, user, password, databaseName;  // PostgreSql
    int port = 5432;

    // For messages: the file path, or user@host:port/name (never the password).
    QString describe() const;

    // $QUILLNET_DATABASE (postgresql://user:password@host:port/name) when set, else
    // $QUILLNET_DATA_DIR/contacts.sqlite, else $XDG_DATA_HOME/quillnet/contacts.sqlite,
    // else ~/.local/share/quillnet/contacts.sqlite.
    static DatabaseLocation fromEnvironment();

    // A postgresql://user:password@host:port/name address; user, password and port may be left
    // out, and percent escapes are decoded. nullopt-like: engine Sqlite with empty file when not valid.
    static DatabaseLocation fromPostgresUrl(const QString& url);
    bool isValid() const;
};

}  // namespace demo::data
