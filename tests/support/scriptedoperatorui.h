// Answers the station's questions from a script and records what it showed,
// so that a test never blocks on a modal box.
#pragma once

#include "ui/operatorui.h"

#include <QQueue>
#include <QStringList>

class ScriptedOperatorUi : public OperatorUi
{
public:
    // Answers for the next confirmations, folder choices and file choices, in order.
    void setNextAnswer(bool yes) { m_answers.enqueue(yes); }
    void setNextFolder(const QString &folder) { m_folders.enqueue(folder); }
    void setNextFile(const QString &file) { m_files.enqueue(file); }
    void setNextSaveFile(const QString &file) { m_saveFiles.enqueue(file); }

    void message(const QString &text) override { messages << text; }
    bool confirm(const QString &text, Default defaultButton) override;
    QString chooseFolder(const QString &title) override;
    QString chooseFile() override;
    QString chooseSaveFile(const QString &title, const QString &suggestedName, const QString &filter) override;

    QStringList messages;      // every message box, in order
    QStringList questions;     // every confirmation, in order
    QList<Default> defaults;   // the default button of each confirmation
    QStringList folderTitles;  // the title of each folder chooser shown
    int fileChoosers = 0;
    QStringList saveTitles;      // the title of each save dialog shown
    QStringList suggestedNames;  // the name each save dialog proposed

private:
    QQueue<bool> m_answers;
    QQueue<QString> m_folders;
    QQueue<QString> m_files;
    QQueue<QString> m_saveFiles;
};
