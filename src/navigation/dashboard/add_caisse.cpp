#include "navigation/dashboard/add_caisse.h"

#include "common/appfonts.h"
#include "common/clock.h"
#include "common/viewkit.h"
#include "models/allcaisse.h"
#include "models/recordtext.h"
#include "navigation/navigator.h"
#include "vente/busyindicator.h"
#include "vente/caisserecorder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Closes `dialog` when it is still the top dialog; a dialog closed with
// "Fermer" meanwhile leaves everything else open.
void closeIfOnTop(QWidget *dialog)
{
    Navigator *nav = Navigator::instance();
    if (dialog && nav && nav->topDialog() == dialog) {
        nav->closeDialog(dialog);
    }
}

} // namespace

void AddCaisse::open(qint64 credit, qint64 depense)
{
    if (Navigator *nav = Navigator::instance()) {
        nav->showDialog(new AddCaisse(credit, depense), false);
    }
}

AddCaisse::AddCaisse(qint64 creditArg, qint64 depenseArg, QWidget *parent)
    : QFrame(parent)
    , credit(creditArg)
    , depense(depenseArg)
    , upid(Clock::nowMs())
    , date(Clock::now())
{
    setObjectName(u"addCaisseDialog"_s);
    QVBoxLayout *column = CaisseFields::dialogColumn(this, u"Caisse de départ"_s, u"caisseTitleLabel"_s,
                                                     u"demarrerButton"_s, 8, QMargins(28, 22, 28, 22));

    auto *heading = new QLabel(u"Configurer votre caisse de départ"_s, this);
    heading->setObjectName(u"caisseHeadingLabel"_s);
    heading->setFont(AppFonts::poppinsFont(15));
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    heading->setMaximumHeight(heading->fontMetrics().lineSpacing() * 2 + 4);
    column->addWidget(heading);
    column->addSpacing(8);

    addField(u"Fond de caisse"_s, u"fondLineEdit"_s);
    addField(u"Solde Orange Money"_s, u"omLineEdit"_s);
    addField(u"Solde Wave"_s, u"waveLineEdit"_s);
    addField(u"Solde Paypal"_s, u"paypalLineEdit"_s);
    addField(u"Solde Carte"_s, u"carteLineEdit"_s);
    for (const CaisseFields::Field &field : m_fields.fields()) {
        column->addWidget(field.edit->parentWidget());
    }

    column->addSpacing(10);
    const ViewKit::BusyLabelButton demarrer
        = CaisseFields::buttonRow(column, u"Démarrer"_s, u"demarrerButton"_s, u"demarrerLabel"_s, this);
    m_demarrer = demarrer.button;
    m_demarrerLabel = demarrer.label;
    m_busyIndicator = demarrer.busy;
    connect(m_demarrer, &QPushButton::clicked, this, &AddCaisse::onDemarrer);

    rebuild();
}

void AddCaisse::addField(const QString &label, const QString &name)
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(3);
    auto *caption = new QLabel(label, box);
    caption->setFont(AppFonts::poppinsFont(13, QFont::Medium));
    caption->setStyleSheet(u"color: #555555;"_s);
    column->addWidget(caption);
    const CaisseFields::Field field = m_fields.add(name, QString(name).replace(u"LineEdit"_s, u"MessageLabel"_s), box);
    column->addWidget(field.edit);
    column->addWidget(field.message);
}

QString AddCaisse::cidText() const
{
    return RecordText::idText(upid);
}

void AddCaisse::rebuild()
{
    m_demarrerLabel->setVisible(!isBusy);
    m_busyIndicator->setVisible(isBusy);
}

void AddCaisse::onDemarrer()
{
    if (isBusy) {
        return;
    }
    if (!m_fields.validate()) {
        return;
    }
    amounts = m_fields.amounts();
    createCaisse(credit, depense);
    isBusy = true;
    rebuild();
}

void AddCaisse::createCaisse(qint64 creditArg, qint64 depenseArg)
{
    auto record = CaisseFields::record(CaisseFields::Kind::Opening, upid, date, amounts, creditArg, depenseArg, u""_s);
    // Closed with "Fermer" meanwhile, the dialog is gone but the opening is
    // still stored and sent or queued.
    CaisseRecorder::instance().recordCaisse(
        std::move(record), this, [this](const std::shared_ptr<AllCaisse> &stored, const ChangeOutcome &) {
            if (!stored) {
                isBusy = false;
                rebuild();
                return;
            }
            rebuild();
            closeIfOnTop(this);
        });
}
