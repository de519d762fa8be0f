// What the server says when it gave up on a statement, told in the
// operator's words with the server's own text below for the maintainer.
#pragma once

#include <QString>

namespace data {

// The lead that every such text begins with, so that the data module can
// add who holds the lock once the statement is over.
QString serverGaveUpLead();
// The operator's text for the server's error SQLSTATE with MESSAGE, or an
// empty text when the error is not one of the server giving up (a timeout
// or a lock it could not get).
QString serverGaveUpText(const char *sqlstate, const QString &message);
// TEXT (from serverGaveUpText) with the tables another session holds locked.
QString withLockHolders(const QString &text, const QString &tables);

}  // namespace data
