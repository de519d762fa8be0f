#include "data/personname.h"

#include "data/personnelnumber.h"

int data::characterCount(const QString &text)
{
    int count = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString data::nameTooLongMessage(int characters)
{
    return QStringLiteral("Der Name darf höchstens %1 Zeichen lang sein (%2 Zeichen)")
        .arg(int(PersonNameMaxChars))
        .arg(characters);
}

QString data::controlCharacterMessage(int position, char16_t code)
{
    return QStringLiteral("Der Name darf keine Steuerzeichen enthalten (Zeichen %1: U+%2)")
        .arg(position)
        .arg(QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

QString data::checkedPersonName(const QString &name)
{
    int position = 0;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        ++position;
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            throw InputError(QStringLiteral("Der Name enthält ein unvollständiges Zeichen"));
        // A NUL cuts the name short for the Kolv software and the server
        // refuses it; a line break or escape sequence garbles every list
        // that shows the name. All of them are C0 or C1 controls (or DEL).
        if (c.category() == QChar::Other_Control)
            throw InputError(controlCharacterMessage(position, c.unicode()));
    }
    const int characters = data::characterCount(name);
    if (characters > PersonNameMaxChars)
        throw InputError(data::nameTooLongMessage(characters));
    return name;
}
