/*
 * Each call records what the station showed in the public lists and returns the next scripted
 * answer from its queue. An empty queue gives an empty string, or, for a confirmation, a warning
 * and the default button's answer.
 */
#include "tests/support/scriptedoperatorui.h"

#include <QTest>

bool ScriptedOperatorUi::confirm(const QString &text, Default defaultButton)
{
    questions << text;
    defaults << defaultButton;
    // An unscripted question is still recorded above, so a test can check for it in questions.
    if (m_answers.isEmpty()) {
        qWarning("unexpected question: %s", qPrintable(text));
        return defaultButton == Default::Yes;
    }
    return m_answers.dequeue();
}

QString ScriptedOperatorUi::chooseFolder(const QString &title)
{
    folderTitles << title;
    return m_folders.isEmpty() ? QString() : m_folders.dequeue();
}

QString ScriptedOperatorUi::chooseFile()
{
    ++fileChoosers;
    return m_files.isEmpty() ? QString() : m_files.dequeue();
}

QString ScriptedOperatorUi::chooseSaveFile(const QString &title, const QString &suggestedName, const QString &)
{
    saveTitles << title;
    suggestedNames << suggestedName;
    return m_saveFiles.isEmpty() ? QString() : m_saveFiles.dequeue();
}
