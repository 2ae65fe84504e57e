#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A knob whose double-click is handed to the editor instead of JUCE writing the parameter's
// default: for the knobs that act on the selected element that default is the global's and
// means nothing to the element.
//
// A Ctrl+click, or "Type a value…" in its right-click menu, opens a field over the knob for
// typing a value: Return hands the text on, Escape or a click elsewhere drops it. A knob that
// is disabled, or has no onTextTyped, offers no typing.
class ResettableKnob : public juce::Slider
{
public:
    enum MenuItem { typeValueItem = 1 };

    ResettableKnob();

    std::function<void()> onDoubleClick;

    // What the field starts with, and what is done with a text typed into it; a text left as
    // it started is not handed on, so that opening and closing the field changes nothing.
    std::function<juce::String()> textForTyping;
    std::function<void (const juce::String&)> onTextTyped;

    bool offersTyping() const;
    void startTyping();
    bool isTyping() const;

    // The right-click menu, and what its items do (an ID of 0 is a dismissed menu).
    juce::PopupMenu menu() const;
    void menuItemChosen (int itemId);

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void resized() override;
    void enablementChanged() override;

    // Only while typing: every JUCE text editor keeps a global mouse listener, whose timer asks
    // the display server for the mouse's place ten times a second.
    std::unique_ptr<juce::TextEditor> typingField;

private:
    void createTypingField();
    juce::Rectangle<int> typingFieldBounds() const;
    void finishTyping (bool apply);
    void showMenu();

    juce::String startingText;

    // A press that opened the field or the menu is not also a turn of the knob.
    bool pressTaken = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResettableKnob)
};
