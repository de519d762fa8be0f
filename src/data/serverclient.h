// The PostgreSQL client library (libpq) is not linked: it is loaded when the
// server engine is first named, so that a station on an SQLite file never
// loads it nor what it brings along (TLS, Kerberos, LDAP).
#pragma once

#include <QString>

namespace data {

// Loads the client library once per process; empty when it is there, or
// the German text of why it could not be loaded.
QString serverClientMissing();

// Opens the client library FILE into *handle (null when it cannot be
// loaded); empty, or the German text naming FILE and the loader's reason.
QString openServerClient(const char *file, void **handle);

}  // namespace data
