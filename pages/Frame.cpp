/*
 * Replaces the one page on show: the new page is built first, so a failed creation leaves the old
 * one in place.
 */
#include "pages/Frame.h"

#include "platform/Logging.h"

namespace pages {

Frame::Frame(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
}

Frame::~Frame() {
    if (content_) {
        // Operations of the page may still hold it; they, not the widget tree, decide its end.
        content_->hide();
        // Must precede the reset: a page still parented here would be deleted by ~QWidget while
        // shared owners hold it.
        content_->setParent(nullptr);
        content_.reset();
    }
}

bool Frame::Navigate(PageType pageType, QVariant parameter) {
    QObject* created = pageType ? pageType->newInstance() : nullptr;
    auto* page = qobject_cast<Page*>(created);
    if (!page) {
        // Either null, where delete does nothing, or an object that is no Page.
        delete created;
        NavigationFailedEventArgs failed{pageType, QStringLiteral("Page could not be created")};
        NavigationFailed.Raise(this, failed);
        return false;
    }
    std::shared_ptr<Page> arriving = Page::Adopt(page);
    // Keeps the old page alive after content_ is reassigned, until Navigate returns.
    std::shared_ptr<Page> departing = content_;

    NavigationEventArgs args{pageType, parameter, NavigationMode::New};
    if (departing) {
        departing->OnNavigatedFrom(args);
        departing->hide();
        layout_->removeWidget(departing.get());
        departing->setParent(nullptr);
    }
    qCInfo(qxlog::Ui) << "shows" << pageType->className();
    content_ = arriving;
    layout_->addWidget(arriving.get());
    arriving->show();
    arriving->OnNavigatedTo(args);
    return true;
}

}  // namespace pages
