// Holds a table's notifications back for as long as it lives, however the scope is left: the
// views hear nothing of the changes made meanwhile and get one refresh when the outermost pause
// ends (pauses nest). With Loading::Yes the table is in loading mode meanwhile too, so records
// are taken as they are read and no after-insert handler runs.
#pragma once

#include "kit/dataset/mem_table.h"

namespace kit {

class NotificationPause {
public:
    enum class Loading : bool { No, Yes };

    explicit NotificationPause(MemTable &table, Loading loading = Loading::No) noexcept
        : table_(table)
        , loading_(loading == Loading::Yes)
    {
        if (loading_)
            table_.setLoading(true);
        table_.suspendNotifications();
    }
    ~NotificationPause()
    {
        if (loading_)
            table_.setLoading(false);
        table_.resumeNotifications();
    }
    NotificationPause(const NotificationPause &) = delete;
    NotificationPause &operator=(const NotificationPause &) = delete;

private:
    MemTable &table_;
    bool loading_;
};

}  // namespace kit
