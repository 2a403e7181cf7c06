#pragma once

// While one lives, nothing of the main thread that was asked to be deleted
// later is deleted: those deletions wait until the last hold ends, and
// happen once control is back in the event loop. A call that waits in a
// nested event loop (the credential service's answer) takes one, so that
// whatever called it (a page, its dialog) outlives the wait even when an
// event of that loop replaces it: its code goes on with a live object.
// Taken on another thread, it holds nothing.
class DeletionHold
{
public:
    DeletionHold();
    ~DeletionHold();
    DeletionHold(const DeletionHold &) = delete;
    DeletionHold &operator=(const DeletionHold &) = delete;

private:
    bool m_taken = false;
};
