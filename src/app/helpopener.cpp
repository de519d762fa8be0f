/*
 * HelpWindow is a dialog with a text browser that shows the guide's HTML file at a section, or a
 * plain message when the file is missing. HelpOpener installs itself as the application-wide event
 * filter. It turns an unmodified F1 in its main window's tree into open(), with the section that
 * helpSectionFor finds. It keeps one HelpWindow at a time through a QPointer, which becomes null
 * when the window deletes itself on close. open rebuilds the window whenever the owner window
 * differs, so the guide belongs to the window in front.
 */
#include "app/helpopener.h"

#include "app/helptopics.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

app::HelpWindow::HelpWindow(QWidget *parent) : QDialog(parent), m_browser(new QTextBrowser(this))
{
    setWindowTitle(QStringLiteral("Bedienungsanleitung – Quorvel-Pelvar"));
    // Closing deletes the dialog, and m_window in HelpOpener then reads null, so the next open
    // builds a fresh one.
    setAttribute(Qt::WA_DeleteOnClose);
    m_browser->setObjectName(QStringLiteral("guide"));
    // Links to other pages (none yet) open outside; sections stay in here.
    m_browser->setOpenExternalLinks(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Schließen"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_browser);
    layout->addWidget(buttons);
    resize(820, 700);
}

void app::HelpWindow::showGuide(const QString &guideFile, const QString &section)
{
    // The browser gets no source here; it shows only the path that was not found.
    if (!QFileInfo(guideFile).isFile()) {
        m_browser->setPlainText(
            QStringLiteral("Die Bedienungsanleitung wurde nicht gefunden: %1\n"
                           "Bitte installieren Sie das Programm erneut oder wenden Sie sich an Ihren Administrator.")
                .arg(guideFile));
        return;
    }
    // guideUrl puts the section in as the URL fragment, which the browser scrolls to on a new
    // page.
    m_browser->setSource(QUrl(guideUrl(guideFile, section)));
    // The same page again does not scroll by itself.
    if (!section.isEmpty())
        m_browser->scrollToAnchor(section);
}

QString app::HelpWindow::shownUrl() const
{
    return m_browser->source().toString();
}

app::HelpOpener::HelpOpener(QWidget *mainWindow, const QString &guideFile) : m_main(mainWindow), m_guideFile(guideFile)
{
    // As an application filter it sees key presses for every widget before they are delivered.
    qApp->installEventFilter(this);
}

app::HelpOpener::~HelpOpener()
{
    qApp->removeEventFilter(this);
    // When the window was closed it has already deleted itself, and the null QPointer makes this
    // delete do nothing.
    delete m_window;
}

void app::HelpOpener::open(QWidget *front, const QString &section)
{
    // With no front widget, the main window owns the guide.
    QWidget *owner = front ? front->window() : m_main;
    // A guide owned by another window is rebuilt under the new owner, e.g. F1 in a modal dialog
    // after the guide was opened from the main window.
    if (m_window && m_window->parentWidget() != owner)
        delete m_window;
    if (!m_window)
        m_window = new HelpWindow(owner);
    m_window->showGuide(m_guideFile, section);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool app::HelpOpener::eventFilter(QObject *watched, QEvent *event)
{
    // Returning false lets every other event, and events to non-widgets, go on unchanged.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Shift+F1 or Ctrl+F1 are not caught.
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // Only this station's windows: another station in the same process
    // (the tests run two) has an opener of its own.
    bool ours = false;
    // A widget is ours when m_main is among its parents; a dialog's parentWidget is the window it
    // was opened over.
    for (QWidget *w = widget; w; w = w->parentWidget())
        ours = ours || w == m_main;
    if (!ours)
        return false;
    // F1 in the guide itself leaves it where it is.
    if (qobject_cast<HelpWindow *>(widget->window()))
        return true;
    // Returning true consumes the F1, so the widget itself never sees it.
    open(widget->window(), helpSectionFor(widget));
    return true;
}
