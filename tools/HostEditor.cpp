// JUCE declares its X11 wrappers only when asked to; the error log below needs them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "HostEditor.h"

#include "../src/editor/EditorLayout.h"
#include "../src/plugin/ParameterDefaults.h"

#include <X11/Xproto.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr int editorWidth = 694;
constexpr int editorHeight = 606;
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int paintMilliseconds = 400;  // a dozen ticks of the editor's timers
constexpr int settleMilliseconds = 100; // for whatever a closed editor left queued
constexpr int automationSteps = 1000;
// Far longer under the sanitizers, ThreadSanitizer above all, which slows painting many times.
constexpr int hangSeconds = VARNOX_SANITIZED ? 180 : 30;

//==============================================================================
// Xlib's default error handler ends the process on the first X error without a word about
// which check caused it, so errors are written down here and reported with the checks. The
// handler is the process's, so it also hears the plug-in's own copy of JUCE and its connection.
//
// With no window manager, as under a bare Xvfb, the server lacks the atoms one would have made
// (WM_PROTOCOLS, WM_STATE). JUCE looks them up without creating them and names them anyway, so
// both copies send ChangeProperty and GetProperty for atom None and get BadAtom back. That is
// down to the test bench, so those are only counted. Creating the atoms here would not help:
// the plug-in's copy looked its atoms up when the plug-in was loaded, long before these checks.
std::mutex xErrorLock;
std::vector<XErrorEvent> xErrors;

int recordXError (::Display*, XErrorEvent* event)
{
    const std::lock_guard<std::mutex> lock (xErrorLock);
    xErrors.push_back (*event);
    return 0;
}

class XErrorLog
{
public:
    explicit XErrorLog (::Display* displayToUse)
        : display (displayToUse),
          previousHandler (x11().xSetErrorHandler (recordXError))
    {
    }

    ~XErrorLog()
    {
        x11().xSetErrorHandler (previousHandler);
    }

    // The errors since the last call. Our own connection is synchronised first; the plug-in's
    // errors come in as its event handling reads them, which the message loop runs.
    juce::StringArray take()
    {
        x11().xSync (display, False);
        std::vector<XErrorEvent> events;

        {
            const std::lock_guard<std::mutex> lock (xErrorLock);
            std::swap (events, xErrors);
        }

        juce::StringArray errors;

        for (const auto& event : events)
        {
            if (namesMissingAtom (event))
                ++missingAtoms;
            else
                errors.add (describe (event));
        }

        return errors;
    }

    int getMissingAtoms() const { return missingAtoms; }

private:
    static juce::X11Symbols& x11() { return *juce::X11Symbols::getInstance(); }

    static bool namesMissingAtom (const XErrorEvent& event)
    {
        return event.error_code == BadAtom && event.resourceid == None
               && (event.request_code == X_ChangeProperty || event.request_code == X_GetProperty);
    }

    juce::String describe (const XErrorEvent& event) const
    {
        char error[128] = {}, request[128] = {};
        x11().xGetErrorText (display, event.error_code, error, (int) sizeof (error));
        x11().xGetErrorDatabaseText (display, "XRequest", juce::String (event.request_code).toRawUTF8(), "?",
                                     request, (int) sizeof (request));
        return juce::String (error) + " in " + juce::String (request) + " for 0x" + juce::String::toHexString ((juce::int64) event.resourceid);
    }

    ::Display* display;
    XErrorHandler previousHandler;
    int missingAtoms = 0;
};

//==============================================================================
// A hung message thread cannot report itself, so another thread ends the run with the FAIL
// line of the case that did not finish in time.
class Watchdog
{
public:
    explicit Watchdog (Report& reportToUse) : report (reportToUse), watcher ([this] { watch(); }) {}

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }

        changed.notify_one();
        watcher.join();
    }

    void begin (const juce::String& caseName)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            current = caseName;
            deadline = Clock::now() + std::chrono::seconds (hangSeconds);
        }

        changed.notify_one();
    }

private:
    using Clock = std::chrono::steady_clock;

    void watch()
    {
        std::unique_lock<std::mutex> lock (mutex);

        while (! finished)
        {
            if (current.isNotEmpty() && Clock::now() >= deadline)
            {
                report.check (false, current, "hung: not done after " + juce::String (hangSeconds) + " s");
                std::_Exit (1);
            }

            if (current.isEmpty())
                changed.wait (lock);
            else
                changed.wait_until (lock, deadline);
        }
    }

    Report& report;
    std::mutex mutex;
    std::condition_variable changed;
    juce::String current;
    Clock::time_point deadline;
    bool finished = false;
    std::thread watcher;
};

//==============================================================================
void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// A block of noise through the plug-in; returns how many samples came out non-finite.
int processNoise (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            buffer.setSample (channel, n, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
    auto nonFinite = 0;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            nonFinite += std::isfinite (buffer.getSample (channel, n)) ? 0 : 1;

    return nonFinite;
}

juce::AudioBuffer<float> makeBlock (const juce::AudioPluginInstance& instance)
{
    return { std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), blockSize };
}

void automate (const juce::Array<juce::AudioProcessorParameter*>& parameters, juce::Random& random)
{
    for (auto* parameter : parameters)
        parameter->setValueNotifyingHost (random.nextFloat());
}

// A host's audio thread, processing noise until stopped; it can automate every parameter before
// each block, and otherwise keeps to about real time.
class AudioThread
{
public:
    AudioThread (juce::AudioPluginInstance& instance, bool automating)
        : thread ([this, &instance, automating]
          {
              auto buffer = makeBlock (instance);
              const auto parameters = pluginParameters (instance);
              juce::Random random (21);
              const auto blockDuration = std::chrono::microseconds ((int) (1.0e6 * blockSize / sampleRate));

              while (running.load())
              {
                  if (automating)
                      automate (parameters, random);

                  nonFinite += processNoise (instance, buffer, random);
                  ++blocks;

                  if (! automating)
                      std::this_thread::sleep_for (blockDuration);
              }
          })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running.store (false);

        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> nonFinite { 0 }, blocks { 0 };

private:
    std::atomic<bool> running { true };
    std::thread thread;
};

//==============================================================================
// The editor in a window of its own, the way hosts show one; deleting the window deletes it.
class EditorWindow : public juce::DocumentWindow
{
public:
    explicit EditorWindow (juce::AudioProcessorEditor& editor)
        : DocumentWindow ("VARNOX", juce::Colours::black, DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        setResizable (editor.isResizable(), false);
        setContentOwned (&editor, true);
        setVisible (true);
    }

    void closeButtonPressed() override {}
};

// What one case found; it passes with nothing found.
struct Findings
{
    juce::StringArray problems;
    juce::String sizeSeen;

    void addIf (bool happened, const juce::String& problem)
    {
        if (happened)
            problems.addIfNotAlreadyThere (problem);
    }
};

std::unique_ptr<EditorWindow> openEditor (juce::AudioPluginInstance& instance, Findings& findings)
{
    auto* editor = instance.createEditorIfNeeded();

    if (editor == nullptr)
    {
        findings.problems.add ("no editor created");
        return {};
    }

    auto window = std::make_unique<EditorWindow> (*editor);
    runMessageLoop (paintMilliseconds);

    const auto size = juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight());
    findings.sizeSeen = size + (editor->isResizable() ? ", resizable" : ", fixed");
    findings.addIf (editor->getWidth() != editorWidth || editor->getHeight() != editorHeight,
                    "editor " + size + " instead of " + juce::String (editorWidth) + "x" + juce::String (editorHeight));
    findings.addIf (editor->isResizable(), "editor offered as resizable");
    return window;
}

void closeEditor (std::unique_ptr<EditorWindow>& window)
{
    window.reset();
    runMessageLoop (settleMilliseconds);
}

std::unique_ptr<juce::AudioPluginInstance> createPrepared (const InstanceFactory& createInstance)
{
    auto instance = createInstance();

    if (instance != nullptr)
        instance->prepareToPlay (sampleRate, blockSize);

    return instance;
}

//==============================================================================
void openTwice (juce::AudioPluginInstance& instance, Findings& findings)
{
    for (int round = 0; round < 2; ++round)
    {
        auto window = openEditor (instance, findings);
        closeEditor (window);
    }
}

void openWhileProcessing (juce::AudioPluginInstance& instance, Findings& findings)
{
    AudioThread audio (instance, false);
    auto window = openEditor (instance, findings);
    closeEditor (window);
    audio.stop();
    findings.addIf (audio.blocks.load() == 0, "the audio thread processed no block");
    findings.addIf (audio.nonFinite.load() > 0, juce::String (audio.nonFinite.load()) + " non-finite samples");
}

// Automation while the editor follows it; then the editor is closed while another thread goes
// on automating and processing.
void openDuringAutomation (juce::AudioPluginInstance& instance, Findings& findings)
{
    auto window = openEditor (instance, findings);
    const auto parameters = pluginParameters (instance);
    auto buffer = makeBlock (instance);
    juce::Random random (22);
    auto nonFinite = 0;

    for (int step = 0; step < automationSteps; ++step)
    {
        automate (parameters, random);
        nonFinite += processNoise (instance, buffer, random);
        runMessageLoop (1);
    }

    AudioThread automation (instance, true);
    runMessageLoop (settleMilliseconds);
    closeEditor (window);
    automation.stop();
    nonFinite += automation.nonFinite.load();
    findings.addIf (automation.blocks.load() == 0, "the automation thread processed no block");
    findings.addIf (nonFinite > 0, juce::String (nonFinite) + " non-finite samples");
}

//==============================================================================
// The mouse as the X server sees it, moved and pressed through the XTEST extension (the library
// that xdotool uses, loaded when needed), so that the plug-in's own copy of JUCE gets real events.
class ServerMouse
{
public:
    // Kept loaded: the extension hooks itself into the display, which outlives this.
    ServerMouse()
        : library (dlopen ("libXtst.so.6", RTLD_NOW | RTLD_NODELETE)),
          display (juce::XWindowSystem::getInstance()->getDisplay())
    {
        if (library != nullptr)
        {
            fakeMotion = reinterpret_cast<FakeMotion> (dlsym (library, "XTestFakeMotionEvent"));
            fakeButton = reinterpret_cast<FakeButton> (dlsym (library, "XTestFakeButtonEvent"));
        }
    }

    bool isAvailable() const { return display != nullptr && fakeMotion != nullptr && fakeButton != nullptr; }

    void moveTo (juce::Point<int> position)
    {
        fakeMotion (display, -1, position.x, position.y, CurrentTime);
        send();
    }

    void leftButton (bool down)
    {
        fakeButton (display, 1, down ? True : False, CurrentTime);
        send();
    }

private:
    using FakeMotion = int (*) (::Display*, int, int, int, unsigned long);
    using FakeButton = int (*) (::Display*, unsigned int, int, unsigned long);

    void send()
    {
        juce::X11Symbols::getInstance()->xFlush (display);
        runMessageLoop (30);
    }

    void* library;
    ::Display* display;
    FakeMotion fakeMotion = nullptr;
    FakeButton fakeButton = nullptr;
};

// The gestures the plug-in begins and ends on its parameters, and its value changes, as the host
// hears them.
class HostSideParameters : private juce::AudioProcessorParameter::Listener
{
public:
    explicit HostSideParameters (const juce::AudioPluginInstance& instance) : parameters (pluginParameters (instance))
    {
        for (auto* parameter : parameters)
            parameter->addListener (this);
    }

    ~HostSideParameters() override
    {
        for (auto* parameter : parameters)
            parameter->removeListener (this);
    }

    std::atomic<int> begun { 0 }, ended { 0 }, changes { 0 };

private:
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }

    juce::Array<juce::AudioProcessorParameter*> parameters;
};

// Band 4's handle at its initial frequency and 0 dB, in the editor's pixels.
juce::Point<int> band4Handle()
{
    const auto plot = EditorLayout::graphBounds.toFloat().reduced (EditorLayout::plotInset);
    return EditorLayout::bandHandlePoint (plot, ParameterDefaults::bandFrequency[3], 0.0f, EditorLayout::narrowRangeDb).roundToInt();
}

// A press on a handle and a drag, and the editor closed before the release: every gesture the
// plug-in began is ended. How many changes reached the host is reported: under the sanitizers an
// LV2 editor sometimes takes the press too late for the drag.
void closeMidDrag (juce::AudioPluginInstance& instance, Findings& findings)
{
    ServerMouse mouse;

    if (! mouse.isAvailable())
    {
        findings.problems.add ("no XTEST extension to drive the mouse with");
        return;
    }

    HostSideParameters host (instance);
    auto window = openEditor (instance, findings);

    if (window == nullptr)
        return;

    // Some formats report the plug-in's changes with the blocks that follow them.
    AudioThread audio (instance, false);

    const auto handle = window->getContentComponent()->getScreenPosition() + band4Handle();
    mouse.moveTo (handle);
    mouse.leftButton (true);

    for (int step = 1; step <= 12; ++step)
        mouse.moveTo (handle.translated (step, -3 * step));

    // Formats that report changes with the blocks that follow may lag behind, more so under the
    // sanitizers; the button is still down meanwhile.
    for (int wait = 0; wait < 100 && host.changes.load() == 0; ++wait)
        runMessageLoop (20);

    const auto changesInDrag = host.changes.load();
    closeEditor (window);
    mouse.leftButton (false);
    runMessageLoop (settleMilliseconds);
    audio.stop();
    findings.addIf (audio.nonFinite.load() > 0, juce::String (audio.nonFinite.load()) + " non-finite samples");

    findings.addIf (host.begun.load() != host.ended.load(), juce::String (host.begun.load() - host.ended.load())
                                                             + " gestures left open (" + juce::String (host.begun.load()) + " begun)");
    findings.sizeSeen += ", " + juce::String (changesInDrag) + " changes, " + juce::String (host.begun.load()) + " gestures begun and ended";
}

struct EditorCase
{
    juce::String name;
    std::function<std::unique_ptr<juce::AudioPluginInstance> (const InstanceFactory&)> createInstance;
    std::function<void (juce::AudioPluginInstance&, Findings&)> run;
    bool withOtherThreads = false;
};

void justOpen (juce::AudioPluginInstance& instance, Findings& findings)
{
    auto window = openEditor (instance, findings);
    closeEditor (window);
}

// Hosts that have not got round to preparing the plug-in, or that pass a rate of 0.
std::unique_ptr<juce::AudioPluginInstance> createAtRateZero (const InstanceFactory& createInstance, bool throughPrepare)
{
    auto instance = createInstance();

    if (instance != nullptr)
    {
        instance->setRateAndBufferSizeDetails (0.0, 0);

        if (throughPrepare)
            instance->prepareToPlay (0.0, blockSize);
    }

    return instance;
}

const EditorCase editorCases[] {
    { "editor opened and closed twice", createPrepared, openTwice },
    { "editor opened while an audio thread processes", createPrepared, openWhileProcessing, true },
    { "editor on an instance never prepared", [] (const InstanceFactory& create) { return create(); }, justOpen },
    { "editor at sample rate 0 (setRateAndBufferSizeDetails)",
      [] (const InstanceFactory& create) { return createAtRateZero (create, false); }, justOpen },
    { "editor at sample rate 0 (prepareToPlay)",
      [] (const InstanceFactory& create) { return createAtRateZero (create, true); }, justOpen },
    { "editor following " + juce::String (automationSteps) + " automation steps, closed during automation",
      createPrepared, openDuringAutomation, true },
    { "editor closed in the middle of a handle drag", createPrepared, closeMidDrag, true },
};

// JUCE opens the X libraries itself and closes them at the end. What they keep until exit would
// then be reported as leaked by an unknown module; kept loaded, it is not lost.
void keepXLibrariesLoaded()
{
    for (const auto* name : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1",
                              "libXrender.so.1", "libXrandr.so.2" })
        dlopen (name, RTLD_NOW | RTLD_NODELETE);
}
} // namespace

void checkEditor (Report& report, const InstanceFactory& createInstance, EditorCases which)
{
    keepXLibrariesLoaded();

    {
        const auto instance = createInstance();

        if (! report.check (instance != nullptr && instance->hasEditor(), "the plug-in has an editor"))
            return;
    }

    const auto* displayName = std::getenv ("DISPLAY");

    if (displayName == nullptr || *displayName == 0)
    {
        report.skip ("editor checks", "no display");
        return;
    }

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
    {
        report.check (false, "X display " + juce::String (displayName) + " opened for the editor checks");
        return;
    }

    XErrorLog xErrorLog (display);
    Watchdog watchdog (report);

    for (const auto& editorCase : editorCases)
    {
        if (which == EditorCases::withOtherThreads && ! editorCase.withOtherThreads)
            continue;

        watchdog.begin (editorCase.name);
        Findings findings;

        {
            auto instance = editorCase.createInstance (createInstance);

            if (instance == nullptr)
                findings.problems.add ("not instantiated");
            else
                editorCase.run (*instance, findings);
        }

        runMessageLoop (settleMilliseconds);
        findings.problems.addArray (xErrorLog.take());
        report.check (findings.problems.isEmpty(), editorCase.name,
                      findings.problems.isEmpty() ? findings.sizeSeen : findings.problems.joinIntoString ("; "));
    }

    runMessageLoop (settleMilliseconds);
    const auto lateErrors = xErrorLog.take();

    if (! lateErrors.isEmpty())
        report.check (false, "X errors after the editor checks", lateErrors.joinIntoString ("; "));

    report.note ("X requests naming window manager atoms this server lacks, ignored: "
                 + juce::String (xErrorLog.getMissingAtoms()));
}
