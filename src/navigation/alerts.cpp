#include "navigation/alerts.h"

#include "common/appfonts.h"
#include "navigation/navigator.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
Alerts::Handler &handler()
{
    static Alerts::Handler h;
    return h;
}

const QColor accentBlue(0xFF003FA2);
const QColor amber(0xFFFFC107);

QWidget *buildCard(const Alerts::Alert &alert)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("alertFrame"));
    card->setStyleSheet(QStringLiteral("#alertFrame { background: white; border-radius: 8px; }"));
    card->setMinimumWidth(320);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    if (alert.warningIcon) {
        auto *icon = new QLabel(QString(QChar(0xF071))); // triangle-exclamation
        icon->setObjectName(QStringLiteral("alertIconLabel"));
        QFont font(AppFonts::icons());
        font.setPixelSize(40);
        font.setWeight(QFont::Black);
        icon->setFont(font);
        icon->setStyleSheet(QStringLiteral("color: #FFC107;"));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
    }
    if (!alert.title.isEmpty()) {
        auto *title = new QLabel(alert.title);
        title->setObjectName(QStringLiteral("alertTitleLabel"));
        title->setFont(AppFonts::poppinsFont(18, QFont::DemiBold));
        column->addWidget(title);
    }
    auto *text = new QLabel(alert.text);
    text->setObjectName(QStringLiteral("alertTextLabel"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    QFont textFont(AppFonts::poppins());
    textFont.setPixelSize(16);
    text->setFont(textFont);
    column->addWidget(text);

    auto *row = new QHBoxLayout;
    row->addStretch();
    const QColor colour = alert.buttonColour.isValid() ? alert.buttonColour : accentBlue;
    const QColor ink = colour.lightness() > 150 ? QColor(Qt::black) : QColor(Qt::white);
    for (int i = 0; i < alert.buttons.size(); ++i) {
        auto *button = new QPushButton(alert.buttons.at(i));
        button->setObjectName(QStringLiteral("alert%1Button").arg(i));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 4px;"
                                             " padding: 8px 18px; }")
                                  .arg(colour.name(), ink.name()));
        QObject::connect(button, &QPushButton::clicked, card, [card, i] {
            if (Navigator *nav = Navigator::instance()) {
                nav->closeDialog(card, i);
            }
        });
        row->addWidget(button);
    }
    row->addStretch();
    column->addLayout(row);
    return card;
}
} // namespace

QWidget *Alerts::show(const Alert &alert, QObject *context, std::function<void(int)> done)
{
    const QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    auto finish = [guard, hasContext, done](int answer) {
        if (done && (!hasContext || guard)) {
            done(answer);
        }
    };
    if (handler()) {
        finish(handler()(alert));
        return nullptr;
    }
    Navigator *nav = Navigator::instance();
    if (!nav) {
        qWarning() << "alert without a window:" << alert.text;
        finish(-1);
        return nullptr;
    }
    QWidget *card = nav->showDialog(buildCard(alert), alert.dismissible);
    nav->whenClosed(card, context, [finish](const QVariant &result) {
        finish(result.isValid() ? result.toInt() : -1);
    });
    return card;
}

Alerts::Alert Alerts::noInternetAlert()
{
    Alert alert;
    alert.text = QStringLiteral("Désolé vous n'êtes pas connecté à internet!");
    alert.buttons = {QStringLiteral("Sortir")};
    alert.warningIcon = true;
    alert.buttonColour = amber;
    return alert;
}

void Alerts::noInternet(QObject *context, std::function<void()> done)
{
    show(noInternetAlert(), context, [done](int) {
        if (done) {
            done();
        }
    });
}

void Alerts::setHandler(Handler h)
{
    handler() = std::move(h);
}

void Alerts::resetHandler()
{
    handler() = {};
}
