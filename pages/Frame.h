#pragma once

#include "pages/Page.h"
#include "platform/Event.h"

#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace pages {

struct NavigationFailedEventArgs {
    PageType SourcePageType = nullptr;
    QString Reason;
};

// Shows one page at a time. Every navigation constructs a new page (through the type's
// Q_INVOKABLE constructor); the departing page's OnNavigatedFrom runs before the arriving
// page's OnNavigatedTo.
class Frame : public QWidget {
    Q_OBJECT
public:
    explicit Frame(QWidget* parent = nullptr);
    ~Frame() override;

    // False when the page could not be created; NavigationFailed has been raised then.
    bool Navigate(PageType pageType, QVariant parameter = {});
    template <typename T>
    bool Navigate(QVariant parameter = {}) {
        return Navigate(&T::staticMetaObject, std::move(parameter));
    }

    std::shared_ptr<Page> Content() const { return content_; }

    // Handlers run synchronously inside Navigate; what they raise leaves Navigate.
    platform::Event<Frame*, const NavigationFailedEventArgs&> NavigationFailed;

private:
    QVBoxLayout* layout_;
    std::shared_ptr<Page> content_;
};

}  // namespace pages
