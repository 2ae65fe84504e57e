/*
 * Wraps a slider so that a plain press turns it as usual, while a right-click or Ctrl+click is
 * taken over for a typing field or a menu. The field is made lazily by startTyping and deleted
 * asynchronously after finishTyping hides it. pressTaken, set on every press, keeps the drag,
 * release and double-click of a taken press away from the slider and from onDoubleClick.
 */
#include "ResettableKnob.h"

#include "EditorLayout.h"
#include "Palette.h"

#include <utility>

namespace
{
constexpr int fieldHeight = 28;
constexpr int fieldInset = 4;
} // namespace

ResettableKnob::ResettableKnob() = default;

void ResettableKnob::createTypingField()
{
    typingField = std::make_unique<juce::TextEditor>();
    typingField->setFont (juce::Font (EditorLayout::readoutFontHeight, juce::Font::plain));
    typingField->setJustification (juce::Justification::centred);
    typingField->setColour (juce::TextEditor::backgroundColourId, Palette::readoutBackground);
    typingField->setColour (juce::TextEditor::textColourId, Palette::readoutText);
    typingField->setColour (juce::TextEditor::outlineColourId, Palette::readoutBackground);
    typingField->setColour (juce::TextEditor::focusedOutlineColourId, Palette::windowFill);
    typingField->setColour (juce::CaretComponent::caretColourId, Palette::readoutText);

    // All three ways out of the field go through finishTyping, and only Return applies the text.
    typingField->onReturnKey = [this] { finishTyping (true); };
    typingField->onEscapeKey = [this] { finishTyping (false); };
    typingField->onFocusLost = [this] { finishTyping (false); };
    // Placed here as well as in resized, because the knob already has its size when the field is
    // first made.
    typingField->setBounds (typingFieldBounds());
    addChildComponent (*typingField);
}

juce::Rectangle<int> ResettableKnob::typingFieldBounds() const
{
    // The field is centred and spans the full width less the inset on each side, so a 60-wide knob
    // gets a 52-by-28 field.
    return getLocalBounds().withSizeKeepingCentre (getWidth() - 2 * fieldInset, fieldHeight);
}

bool ResettableKnob::offersTyping() const
{
    return isEnabled() && onTextTyped != nullptr;
}

void ResettableKnob::startTyping()
{
    if (! offersTyping())
        return;

    if (typingField == nullptr)
        createTypingField();

    // With no textForTyping the field opens empty.
    startingText = textForTyping != nullptr ? textForTyping() : juce::String();
    typingField->setText (startingText, juce::dontSendNotification);
    typingField->setVisible (true);
    // The whole text is selected so that typing replaces it outright.
    typingField->selectAll();
    typingField->grabKeyboardFocus();
}

bool ResettableKnob::isTyping() const
{
    return typingField != nullptr && typingField->isVisible();
}

// Hidden first: hiding takes the focus away, and that focus loss must find nothing left to drop.
void ResettableKnob::finishTyping (bool apply)
{
    if (! isTyping())
        return;

    // Read before hiding, because hiding fires onFocusLost, which re-enters here and is stopped by
    // isTyping.
    const auto text = typingField->getText();
    typingField->setVisible (false);

    // Deleted later: this may be running inside one of the field's own callbacks.
    juce::MessageManager::callAsync ([knob = juce::Component::SafePointer<ResettableKnob> (this)]
    {
        // Skipped if the knob is gone, or if typing has started again before this ran and the
        // field is in use once more.
        if (knob != nullptr && ! knob->isTyping())
            knob->typingField.reset();
    });

    if (apply && text != startingText && onTextTyped != nullptr)
        onTextTyped (text);
}

juce::PopupMenu ResettableKnob::menu() const
{
    juce::PopupMenu items;
    items.addItem (typeValueItem, juce::String (juce::CharPointer_UTF8 ("Type a value\xe2\x80\xa6")));
    return items;
}

void ResettableKnob::menuItemChosen (int itemId)
{
    if (itemId == typeValueItem)
        startTyping();
}

// Only a knob on screen has a place to open a menu at.
void ResettableKnob::showMenu()
{
    if (! isShowing())
        return;

    const auto options = juce::PopupMenu::Options().withTargetComponent (this).withMousePosition();
    // The menu answers later, so the callback must check that the knob still exists.
    const juce::Component::SafePointer<ResettableKnob> knob (this);

    menu().showMenuAsync (options, [knob] (int itemId)
    {
        if (knob != nullptr)
            knob->menuItemChosen (itemId);
    });
}

void ResettableKnob::mouseDown (const juce::MouseEvent& event)
{
    // A new press on the knob drops any open field without applying it.
    finishTyping (false);
    pressTaken = event.mods.isPopupMenu() || event.mods.isCtrlDown();

    // On macOS a Ctrl+click also counts as a popup-menu press, so there it opens the menu instead
    // of the field.
    if (! pressTaken)
        juce::Slider::mouseDown (event);
    else if (! event.mods.isPopupMenu())
        startTyping();
    else if (offersTyping())
        showMenu();
}

void ResettableKnob::mouseDrag (const juce::MouseEvent& event)
{
    // A taken press never reached Slider::mouseDown, so its drag and release are kept from the
    // slider as well.
    if (! pressTaken)
        juce::Slider::mouseDrag (event);
}

void ResettableKnob::mouseUp (const juce::MouseEvent& event)
{
    if (! pressTaken)
        juce::Slider::mouseUp (event);
}

// JUCE reports a double-click after the second release, once that press's turn gesture has ended.
void ResettableKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    // pressTaken still holds the second press's value here, so a double right-click or Ctrl+click
    // does not reset the knob.
    if (isEnabled() && ! pressTaken && onDoubleClick != nullptr)
        onDoubleClick();
}

void ResettableKnob::resized()
{
    juce::Slider::resized();

    if (typingField != nullptr)
        typingField->setBounds (typingFieldBounds());
}

// A knob that comes to act on nothing drops what was being typed into it.
void ResettableKnob::enablementChanged()
{
    juce::Slider::enablementChanged();

    if (! isEnabled())
        finishTyping (false);
}
