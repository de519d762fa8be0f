#pragma once

#include "data/dberror.h"

// The operator gave up waiting for the database: the call was interrupted.
// WRITING tells whether a write was rolled back (the operator must hear that
// nothing was stored) or only a read dropped (nothing to tell).
class CancelledError : public DbError
{
public:
    CancelledError(const QString &text, bool writing) : DbError(text), m_writing(writing) {}
    bool writing() const { return m_writing; }

private:
    bool m_writing;
};
