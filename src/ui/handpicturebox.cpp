/*
 * The box keeps two images: m_picture, the checked file read once per folder, and m_image, the
 * displayed copy that marks are flood-filled into. drawPicture resets m_image to the picture, or
 * to a grey note when none is usable. paintMarks fills m_marks on top of it. paintEvent chooses
 * between them by the mark life and by m_showMarks. Mouse and context menu events are only passed
 * on as signals in box coordinates.
 */
#include "ui/handpicturebox.h"

#include "ui/floodfill.h"
#include "ui/handpicturefile.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <utility>

HandPictureBox::HandPictureBox(QWidget *parent) : QWidget(parent)
{
    setFixedSize(BoxWidth, BoxHeight);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // With no folder set yet, this gives the "fehlt" problem, so the box shows the note until
    // setProgramDir.
    loadPicture();
    drawPicture();
}

void HandPictureBox::setProgramDir(const QString &programDir)
{
    m_programDir = programDir;
    loadPicture();
    drawPicture();
    update();
}

void HandPictureBox::loadPicture()
{
    if (m_programDir.isEmpty()) {
        m_picture = QImage();
        m_pictureProblem = QStringLiteral("fehlt");
    } else {
        const ui::HandPicture picture = ui::readHandPicture(pictureFile());
        m_picture = picture.image;
        m_pictureProblem = picture.problem;
    }
    m_hasPicture = m_pictureProblem.isEmpty();
}

QString HandPictureBox::pictureFile() const
{
    return m_programDir + QStringLiteral("hands_small_256.bmp");
}

QRgb HandPictureBox::pixel(int x, int y) const
{
    // Reads the displayed image, so a pixel inside a painted mark gives the mark's colour.
    return m_image.rect().contains(x, y) ? m_image.pixel(x, y) : 0;
}

void HandPictureBox::setMarkLife(MarkLife life)
{
    m_life = life;
    update();
}

void HandPictureBox::setMarks(const QVector<HandMark> &marks)
{
    m_marks = marks;
    // Only lasting marks start from the bare picture; otherwise they are filled over what is shown
    // now, earlier marks included.
    if (m_life == MarkLife::Lasting)
        drawPicture();
    paintMarks();
    // The paint that update() asks for then shows these marks instead of redrawing the picture
    // over them.
    m_showMarks = true;
    update();
}

void HandPictureBox::clearMarks()
{
    m_marks.clear();
    drawPicture();
    update();
}

void HandPictureBox::paintMarks()
{
    if (!m_hasPicture)
        return;
    for (const HandMark &mark : std::as_const(m_marks)) {
        ui::floodFill(m_image, mark.seed, mark.colour);
        if (mark.label.isEmpty())
            continue;
        // Created per labelled mark and ended with the iteration, before the next fill writes into
        // m_image directly.
        QPainter painter(&m_image);
        painter.setFont(font());
        painter.setPen(mark.labelColour);
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(mark.colour);
        // drawText takes a baseline, so adding the ascent puts the label's top at labelAt.
        painter.drawText(QPoint(mark.labelAt.x(), mark.labelAt.y() + painter.fontMetrics().ascent()), mark.label);
    }
}

void HandPictureBox::drawPicture()
{
    if (m_hasPicture) {
        // Shared until a fill writes into it.
        m_image = m_picture;
        return;
    }
    // A missing or damaged picture is the installation's fault; say so in the
    // box itself instead of a message box at every repaint.
    m_image = QImage(BoxWidth, BoxHeight, QImage::Format_RGB32);
    QPainter painter(&m_image);
    painter.fillRect(m_image.rect(), QColor(211, 211, 211));
    painter.setPen(Qt::black);
    // Only the "fehlt" problem gets the missing note; any other problem text is appended to the
    // unusable note.
    const QString note = m_pictureProblem == QLatin1String("fehlt")
                             ? QStringLiteral("Handbild fehlt:\nhands_small_256.bmp")
                             : QStringLiteral("Handbild unbrauchbar:\nhands_small_256.bmp %1").arg(m_pictureProblem);
    painter.drawText(m_image.rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, note);
}

void HandPictureBox::paintEvent(QPaintEvent *)
{
    if (m_life == MarkLife::Lasting) {
        drawPicture();
        paintMarks();
    } else if (!m_showMarks) {
        drawPicture();
    }
    // Consumed by one paint, so a later uncovering repaint in UntilRepaint shows the bare picture
    // again.
    m_showMarks = false;
    QPainter painter(this);
    painter.drawImage(rect(), m_image);
}

void HandPictureBox::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    emit mouseMoved(p.x(), p.y());
}

void HandPictureBox::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    emit mousePressed(p.x(), p.y(), event->button());
}

void HandPictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    emit mouseReleased(p.x(), p.y(), event->button());
}

void HandPictureBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    emit doubleClicked(p.x(), p.y());
}

void HandPictureBox::contextMenuEvent(QContextMenuEvent *event)
{
    emit contextMenuRequested(event->pos().x(), event->pos().y(), event->globalPos());
}
