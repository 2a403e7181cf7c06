/*
 * Copies a recorded sale into the TicketData a ticket is printed from: the shop lines, the sale
 * fields, the item lines and the customer. The second overload gathers the items, the customer and
 * the time itself, then calls the first.
 */
#include "platform/printer/saleticket.h"

#include "common/clock.h"
#include "models/allitem.h"
#include "models/alluser.h"
#include "models/allvente.h"
#include "models/boxes.h"
#include "store/box.h"

TicketData ticketDataFor(const AllVente &vente, const QStringList &shopInfo,
                         const std::vector<std::shared_ptr<AllItem>> &items, const AllUser *customer,
                         const QDateTime &printedAt)
{
    TicketData d;
    // QStringList::value gives an empty string past the end, so a short shopInfo leaves the later
    // fields empty.
    d.shopName = shopInfo.value(0);
    d.shopAddress = shopInfo.value(1);
    d.seller = shopInfo.value(2);
    d.shopPhone = shopInfo.value(3);
    d.vid = vente.vid;
    d.type = vente.type;
    d.montant = vente.montant;
    d.tva = vente.tva;
    d.recu = vente.recu;
    d.mode = vente.mode;
    d.cpar = vente.cpar;
    d.mtc = vente.mtc;
    for (const auto &item : items) {
        // Null item pointers are skipped.
        if (item) {
            d.lines.append(TicketLine{item->quant, item->nom, item->prix});
        }
    }
    if (customer) {
        d.customerName = customer->nom;
        d.customerPhone = customer->telephone;
    }
    d.printedAt = printedAt;
    return d;
}

TicketData ticketDataFor(const AllVente &vente, const QStringList &shopInfo)
{
    std::vector<std::shared_ptr<AllItem>> lines = Boxes::getItemsOfSale(vente.vid);
    std::shared_ptr<AllUser> customer;
    // A sale without a client skips the search. Otherwise the first user with a matching uid is
    // used.
    if (!vente.client.isEmpty()) {
        for (auto &user : Boxes::getUsers()->records<AllUser>()) {
            if (user->uid == vente.client) {
                customer = std::move(user);
                break;
            }
        }
    }
    return ticketDataFor(vente, shopInfo, lines, customer.get(), Clock::now());
}
