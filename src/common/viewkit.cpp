#include "common/viewkit.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace ViewKit {

QLabel *label(const QString &text, const QFont &font, const QString &name, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    if (!name.isEmpty()) {
        l->setObjectName(name);
    }
    return l;
}

QPushButton *flatButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPixmap coverPixmap(const QString &path, const QSize &size, int radius)
{
    QPixmap out(size);
    out.fill(Qt::transparent);
    const QPixmap source(path);
    if (source.isNull() || size.isEmpty()) {
        return out;
    }
    const QPixmap scaled = source.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    painter.setClipPath(clip);
    painter.drawPixmap(
        QPoint(0, 0), scaled,
        QRect((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2, size.width(), size.height()));
    return out;
}

void retire(QWidget *widget)
{
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

void fillBackground(QWidget *widget, const QColor &colour)
{
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, colour);
    widget->setPalette(pal);
}

} // namespace ViewKit
