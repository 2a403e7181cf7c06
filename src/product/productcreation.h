#pragma once

#include "platform/net/changerequest.h"

#include <memory>

class AllProduct;
struct Session;

// The two halves of adding an entry to the catalogue that the product form
// and the menu form share: storing the record, then the request that
// announces it to the service.
namespace ProductCreation {

// Adds `record` to "products" and gives back the stored record with its box
// key; null when the store refused it (the reason is logged as `what` "not
// stored").
std::shared_ptr<AllProduct> store(const std::shared_ptr<AllProduct> &record, const char *what);

// The "create" request for a stored entry: its fields, and its map under
// the entry's box key should it have to wait in the queue.
ChangeRequest createRequest(const AllProduct &stored, const Session &session, bool online);

} // namespace ProductCreation
