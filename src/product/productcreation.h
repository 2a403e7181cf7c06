#pragma once

#include "platform/net/changerequest.h"

#include <memory>

class AllProduct;
struct Session;

// Adding an entry to the catalogue, shared by the product form and the menu
// form: the request that announces it to the service and stores it.
namespace ProductCreation {

// Adds `record` to "products" and gives back the stored record with its box
// key; null when the store refused it (the reason is logged as `what` "not
// stored").
std::shared_ptr<AllProduct> store(const std::shared_ptr<AllProduct> &record, const char *what);

// The "create" request for a new entry: its fields, and its map under the
// box key the entry is about to get should it have to wait in the queue.
// Its store step adds the entry with store(record, what).
ChangeRequest createRequest(const std::shared_ptr<AllProduct> &record, const Session &session, bool online,
                            const char *what);

} // namespace ProductCreation
