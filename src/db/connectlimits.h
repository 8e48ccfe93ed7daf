#pragma once

// How long opening a connection and waiting for a statement's rows may take: a server that
// accepts the connection and then stays silent must not keep the program waiting for ever.

struct ConnectLimits {
    static constexpr int kLoginSeconds = 15;  // as SQL Server's own clients wait
    static constexpr int kStatementSeconds = 300;

    // Seconds the login may take; 0 waits as long as the driver does.
    int loginSeconds = kLoginSeconds;
    // Seconds a statement may wait for the server's next rows; 0 for no limit. A local SQLite
    // catalogue has none: it waits for another program's lock as its engine does.
    int statementSeconds = kStatementSeconds;
};
