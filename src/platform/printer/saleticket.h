#pragma once

#include "platform/printer/ticketdata.h"

#include <QStringList>

#include <memory>
#include <vector>

class AllItem;
class AllUser;
class AllVente;

// The ticket texts of a recorded sale. `shopInfo` holds, in this order, the
// shop's name, its address, the signed-in user's name and the shop's phone;
// missing entries print empty. `customer` is read for a credit sale only and
// may be null (a customer not among the records prints blank).
TicketData ticketDataFor(const AllVente &vente, const QStringList &shopInfo,
                         const std::vector<std::shared_ptr<AllItem>> &items, const AllUser *customer,
                         const QDateTime &printedAt);

// The same from the boxes: the sale's lines of "items" in box order, the
// first user of "ussers" whose uid is the sale's client, and the clock's now.
TicketData ticketDataFor(const AllVente &vente, const QStringList &shopInfo);
