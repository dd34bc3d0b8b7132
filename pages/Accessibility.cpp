#include "pages/Accessibility.h"

#include "pages/PasswordField.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPersistentModelIndex>

#include <algorithm>
#include <memory>

namespace pages::accessibility {
namespace {

const QString kAnnouncementName = QStringLiteral("qx_announcement");
// Announcements kept for a screen reader that reads them late; older ones are deleted.
constexpr qsizetype kAnnouncementsKept = 8;

bool IsAnnouncement(const QObject* object) {
    return qobject_cast<const QLabel*>(object) && object->objectName() == kAnnouncementName;
}

// Qt 6.4's Linux bridge has no announcement event and drops alerts, but screen readers (Orca)
// speak a notification when it reports itself showing. A reader looks the text up when it gets
// to the event, so each message is a notification of its own that keeps its text: one changing
// label would have a reader say the last of two quick messages twice.
class AnnouncementAccessible final : public QAccessibleWidget {
public:
    explicit AnnouncementAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            return static_cast<const QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(t);
    }
};

// A password field as assistive technology meets it. Qt's own line edit reads out the real text
// once the field shows it (Show password), and keeps the role a screen reader took on first
// meeting it: Orca went on saying "password text" while reading the shown text, one character
// short. Here the field is an editable text whose every character reads as the echo character in
// both modes, so nothing of the password reaches the bus, and that says "Password shown" while
// the text is shown.
class PasswordAccessible final : public QAccessibleWidget,
                                 public QAccessibleTextInterface,
                                 public QAccessibleEditableTextInterface {
public:
    explicit PasswordAccessible(PasswordField* field)
        : QAccessibleWidget(field, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.selectableText = true;
        state.passwordEdit = !Shown();
        return state;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return Masked(Field()->text().size());
        }
        if (t == QAccessible::Name && Shown()) {
            return PasswordField::tr("Password shown");
        }
        return QAccessibleWidget::text(t);
    }

    // Text: the echo character for every character.
    QString text(int startOffset, int endOffset) const override {
        const int count = characterCount();
        startOffset = std::clamp(startOffset, 0, count);
        endOffset = std::clamp(endOffset < 0 ? count : endOffset, startOffset, count);
        return Masked(endOffset - startOffset);
    }
    int characterCount() const override { return int(Field()->text().size()); }
    int cursorPosition() const override { return Field()->cursorPosition(); }
    void setCursorPosition(int position) override { Field()->setCursorPosition(position); }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && Field()->hasSelectedText()) {
            *startOffset = Field()->selectionStart();
            *endOffset = *startOffset + int(Field()->selectedText().size());
        }
    }
    int selectionCount() const override { return Field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) {
            Field()->deselect();
        }
    }
    void setSelection(int, int startOffset, int endOffset) override {
        Field()->setSelection(startOffset, endOffset - startOffset);
    }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint& point) const override {
        return Field()->cursorPositionAt(Field()->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

    // Editing, as a reader's braille display or dictation may.
    void deleteText(int startOffset, int endOffset) override {
        Field()->setSelection(startOffset, endOffset - startOffset);
        Field()->del();
    }
    void insertText(int offset, const QString& text) override {
        Field()->setCursorPosition(offset);
        Field()->insert(text);
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        Field()->setSelection(startOffset, endOffset - startOffset);
        Field()->insert(text);
    }

private:
    PasswordField* Field() const { return static_cast<PasswordField*>(widget()); }
    bool Shown() const { return Field()->echoMode() == QLineEdit::Normal; }
    QString Masked(qsizetype count) const { return QString(count, Field()->MaskCharacter()); }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (className == QLatin1String("QLabel") && IsAnnouncement(object)) {
        return new AnnouncementAccessible(static_cast<QLabel*>(object));
    }
    if (className == QLatin1String("pages::PasswordField")) {
        return new PasswordAccessible(static_cast<PasswordField*>(object));
    }
    // A page is a panel named by its title, not a filler: a screen reader then says the title
    // when focus arrives in it. The root page only frames the others.
    if (className == QLatin1String("pages::Page") && !object->inherits("pages::MainPage")) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Pane);
    }
    return nullptr;
}

// --- Event filter ------------------------------------------------------------------------------

// Qt's line edit reports every edit to assistive technology with the characters themselves:
// QWidgetLineControl raises text-inserted, text-removed and text-updated events carrying the real
// text whatever the echo mode, and the Linux bridge sends them on as object:text-changed. For a
// password field that spells each typed character out to the screen reader, and the whole old
// password when it is selected and deleted. Reading the field's text is already blank, so only
// the events need mending: they keep their positions and lengths, with the echo character for
// every character, so a reader can still say "bullet" per key and count them.
bool IsSecret(const QObject* object) {
    if (qobject_cast<const PasswordField*>(object)) {
        return true;  // in every echo mode, a "show password" toggle included
    }
    const auto* edit = qobject_cast<const QLineEdit*>(object);
    return edit && edit->echoMode() != QLineEdit::Normal;
}

std::unique_ptr<QAccessibleEvent> Masked(QAccessibleEvent* event) {
    QObject* object = event->object();
    const auto* field = qobject_cast<const PasswordField*>(object);
    const QChar mask = field ? field->MaskCharacter() : QChar(u'*');
    auto masked = [mask](const QString& text) {
        return QString(text.size(), mask);
    };
    switch (event->type()) {
        case QAccessible::TextInserted: {
            const auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
            auto copy = std::make_unique<QAccessibleTextInsertEvent>(object, e->changePosition(),
                                                                     masked(e->textInserted()));
            copy->setCursorPosition(e->cursorPosition());
            return copy;
        }
        case QAccessible::TextRemoved: {
            const auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
            auto copy = std::make_unique<QAccessibleTextRemoveEvent>(object, e->changePosition(),
                                                                     masked(e->textRemoved()));
            copy->setCursorPosition(e->cursorPosition());
            return copy;
        }
        case QAccessible::TextUpdated: {
            const auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
            auto copy = std::make_unique<QAccessibleTextUpdateEvent>(
                object, e->changePosition(), masked(e->textRemoved()), masked(e->textInserted()));
            copy->setCursorPosition(e->cursorPosition());
            return copy;
        }
        case QAccessible::ValueChanged: {
            const auto* e = static_cast<QAccessibleValueChangeEvent*>(event);
            return std::make_unique<QAccessibleValueChangeEvent>(object,
                                                                 masked(e->value().toString()));
        }
        default:
            return nullptr;  // carries no text
    }
}

void Filter(QAccessibleEvent* event);

// Qt sends an event to its platform bridge when no handler is installed; public API offers no
// other way to reach the bridge, so the filter steps aside for the one event it passes on.
void Forward(QAccessibleEvent* event) {
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&Filter);
}

// Qt raises focus on an item view's current row first and on the view itself last, so a screen
// reader ends on the list and never says the row. The view's own focus becomes its row's.
QAccessibleInterface* FocusedRow(QAccessibleEvent* event) {
    const auto* view = qobject_cast<const QAbstractItemView*>(event->object());
    if (!view || event->type() != QAccessible::Focus || event->child() >= 0 ||
        !view->currentIndex().isValid()) {
        return nullptr;
    }
    QAccessibleInterface* list = event->accessibleInterface();
    QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
    const QModelIndex current = view->currentIndex();
    return table ? table->cellAt(current.row(), current.column()) : nullptr;
}

void Filter(QAccessibleEvent* event) {
    const QObject* object = event->object();
    if (QAccessibleInterface* row = FocusedRow(event)) {
        QAccessibleEvent focus(row, QAccessible::Focus);
        Forward(&focus);
        return;
    }
    if (IsSecret(object)) {
        if (const auto masked = Masked(event)) {
            Forward(masked.get());
            return;
        }
    }
    Forward(event);
}

class CurrentRowKeeper final : public QObject {
public:
    explicit CurrentRowKeeper(QAbstractItemView* view) : QObject(view), view_(view) {}

    bool eventFilter(QObject*, QEvent* event) override {
        QItemSelectionModel* selection = view_->selectionModel();
        if (!selection) {
            return false;
        }
        if (event->type() == QEvent::FocusOut && selection->currentIndex().isValid()) {
            saved_ = selection->currentIndex();
            selection->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
        } else if (event->type() == QEvent::FocusIn && !selection->currentIndex().isValid() &&
                   saved_.isValid()) {
            // Before the view's own handler, which would otherwise make the first row current.
            selection->setCurrentIndex(saved_, QItemSelectionModel::NoUpdate);
        }
        return false;
    }

private:
    QAbstractItemView* view_;
    QPersistentModelIndex saved_;
};

}  // namespace

void Install() {
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        QAccessible::installUpdateHandler(&Filter);
        return true;
    }();
    Q_UNUSED(installed);
}

namespace {
std::function<void(const QString&)>& Observer() {
    static std::function<void(const QString&)> observer;
    return observer;
}
}  // namespace

void ObserveAnnouncements(std::function<void(const QString& text)> observer) {
    Observer() = std::move(observer);
}

void Announce(QWidget* anchor, const QString& text) {
    if (Observer() && !text.isEmpty()) {
        Observer()(text);
    }
    if (!QAccessible::isActive() || text.isEmpty()) {
        return;
    }
    const QList<QLabel*> kept =
        anchor->findChildren<QLabel*>(kAnnouncementName, Qt::FindDirectChildrenOnly);
    for (qsizetype i = 0; i + kAnnouncementsKept <= kept.size(); ++i) {
        delete kept[i];
    }
    // Named before it is first seen: Qt gives an object the accessible interface it finds then.
    auto* announcement = new QLabel;
    announcement->setObjectName(kAnnouncementName);
    announcement->setTextFormat(Qt::PlainText);
    announcement->setText(text);
    announcement->setVisible(false);  // heard, not seen: the anchor shows the text
    announcement->setParent(anchor);
    QAccessibleEvent event(announcement, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&event);
}

void ClearCurrentRowWhileUnfocused(QAbstractItemView* view) {
    view->installEventFilter(new CurrentRowKeeper(view));
}

QString CaptionOf(const QWidget* field) {
    const QWidget* parent = field->parentWidget();
    if (!parent) {
        return {};
    }
    for (const QFormLayout* form : parent->findChildren<QFormLayout*>()) {
        if (const auto* caption =
                qobject_cast<const QLabel*>(form->labelForField(const_cast<QWidget*>(field)))) {
            return caption->text();
        }
    }
    return {};
}

}  // namespace pages::accessibility
