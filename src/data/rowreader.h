// One row of a select, read column by column as the type the caller wants.
// Lists of thousands of persons are read this way: on SQLite the values come
// straight from the engine, without a QVariant per field.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>

class RowReader
{
public:
    virtual ~RowReader() = default;
    virtual int64_t integer(int column) const = 0;
    virtual QString text(int column) const = 0;
    // True when the column holds exactly known: a text kept from an earlier
    // reading can then be kept instead of building the same text again.
    virtual bool sameText(int column, const QString &known) const = 0;
    // The stored value when it is an integer within 32 bits. Other software
    // can leave anything in an integer column (a text, a blob, a fraction, a
    // number too wide); such a value must never be read as another number.
    virtual bool int32(int column, int32_t &value) const = 0;
    virtual bool isNull(int column) const = 0;
    // A blob's bytes (a text's in UTF-8) without a copy: valid until the next
    // call on this row or the end of the visit, so whatever is kept is copied.
    // Thousands of stored templates are compared with what is known this way.
    virtual QByteArrayView bytes(int column) const = 0;
};
