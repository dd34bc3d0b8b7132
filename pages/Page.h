#pragma once

#include "platform/CoreDispatcher.h"

#include <QCoro/QCoroTask>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

namespace pages {

class Page;
using PageType = const QMetaObject*;

enum class NavigationMode { New = 0, Back = 1, Forward = 2, Refresh = 3 };

struct NavigationEventArgs {
    PageType SourcePageType = nullptr;
    QVariant Parameter;
    NavigationMode Mode = NavigationMode::New;
};

// A page shown in a Frame. Pages are owned through shared pointers: the frame holds the page it
// shows, and every operation the page starts holds it too, so a page that has been left lives
// until its last operation has ended and is then deleted on its own thread.
class Page : public QWidget, public std::enable_shared_from_this<Page> {
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr);

    virtual void OnNavigatedTo(NavigationEventArgs& e) { Q_UNUSED(e); }
    virtual void OnNavigatedFrom(NavigationEventArgs& e) { Q_UNUSED(e); }
    // The program is ending while the page is on show: let go of what it holds, as leaving it
    // would, and end when that is done.
    virtual QCoro::Task<> CloseAsync() { co_return; }

    platform::CoreDispatcher* Dispatcher() const { return platform::CoreDispatcher::Main(); }

    // Wraps a freshly constructed page in the owning pointer pages live by.
    static std::shared_ptr<Page> Adopt(Page* page);
    template <typename T>
    static std::shared_ptr<T> Create() {
        return std::static_pointer_cast<T>(Adopt(new T()));
    }

protected:
    // Starts work that nobody waits for; the page stays alive until it ends, and a failure is
    // reported on the status line instead of being lost.
    void StartDetached(std::function<QCoro::Task<>()> work);
    // Posts a work item to the user-interface thread that keeps the page alive until it ran.
    // The work goes into the item as it is, not wrapped once more: a watcher posts thousands a
    // second, and each wrapper is one more allocation to free on the user-interface thread.
    template <typename Work>
    void Post(Work work) {
        Dispatcher()->RunAsync(platform::CoreDispatcherPriority::Normal,
                               [self = shared_from_this(), work = std::move(work)] { work(); });
    }
};

}  // namespace pages
