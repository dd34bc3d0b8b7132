#include "pages/Page.h"

#include "platform/Detached.h"

namespace pages {

Page::Page(QWidget* parent) : QWidget(parent) {}

std::shared_ptr<Page> Page::Adopt(Page* page) {
    // deleteLater is safe from any thread and never runs inside the page's own call stack. The
    // frame unparents a page it leaves, so only this pointer decides when the page goes.
    return std::shared_ptr<Page>(page, [](Page* p) { p->deleteLater(); });
}

void Page::StartDetached(std::function<QCoro::Task<>()> work) {
    platform::StartDetached(shared_from_this(), std::move(work));
}

}  // namespace pages
