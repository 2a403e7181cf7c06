/*
 * Answers register questions from the boxes: lastCaisse() gives the last "caisse" record, from
 * which isOpen() and debutSession() judge the session, while the money figures come from Boxes
 * sums, creditRestant() taking the still-open payments off the credit total.
 */
#include "models/registersession.h"

#include "common/amount.h"
#include "models/allcaisse.h"
#include "models/allreglement.h"
#include "models/boxes.h"
#include "store/box.h"

using namespace Qt::StringLiterals;

namespace {

std::shared_ptr<AllCaisse> lastCaisse()
{
    const Box *box = Boxes::getCaisses();
    if (box->length() == 0) {
        return nullptr;
    }
    return box->lastRecord<AllCaisse>();
}

} // namespace

bool RegisterSession::isOpen()
{
    const std::shared_ptr<AllCaisse> last = lastCaisse();
    return last && last->etat == u"0";
}

std::optional<QString> RegisterSession::debutSession(const QString &uid)
{
    const std::shared_ptr<AllCaisse> last = lastCaisse();
    // A null uid never matches, even a record whose auteur is empty.
    if (!last || last->etat != u"0" || uid.isNull() || last->auteur != uid) {
        return std::nullopt;
    }
    return last->datec;
}

qint64 RegisterSession::creditRestant()
{
    qint64 open = 0;
    Boxes::getReglements()->forEachValue([&open](const BoxValue &value) {
        // Values that do not read as AllReglement are skipped; with sumCredit 1000 and open
        // payments 300 and 200, the result is 500.
        if (const auto reglement = value.as<AllReglement>(); reglement && reglement->regled == u"0") {
            open += amountValue(reglement->montant);
        }
    });
    return Boxes::sumCredit() - open;
}

qint64 RegisterSession::depenseMois()
{
    return Boxes::sumDepenseMois();
}

qint64 RegisterSession::sessionSum(const QString &debutSession, int type, const QString &uid)
{
    return Boxes::sumTodaysMode(debutSession, type, uid);
}
