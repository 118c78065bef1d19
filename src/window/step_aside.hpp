// When the stage steps aside for a fullscreen window, and when it comes back. The watcher feeds
// it what it sees; it answers what to do with the stage.
#pragma once

namespace mewlin::window {

enum class StepAsideAct { none, hide, show };

class StepAside {
  public:
    // covered: the active window is fullscreen on the stage's monitor.
    StepAsideAct update(bool enabled, bool covered, bool stage_visible) {
        const bool cover = enabled && covered;
        const bool began = cover && !covering_;
        covering_ = cover;
        // Only the moment a fullscreen window takes over hides: a stage the user shows again
        // meanwhile stays shown.
        if (began && stage_visible && !hidden_) {
            hidden_ = true;
            return StepAsideAct::hide;
        }
        if (!cover && hidden_) {
            hidden_ = false;
            return StepAsideAct::show;
        }
        return StepAsideAct::none;
    }

    // Someone else showed or hid the stage while it stood aside: their choice stands, and the
    // stage is not shown again when the fullscreen window goes.
    void stage_changed_elsewhere() { hidden_ = false; }

    bool hidden() const { return hidden_; }

  private:
    bool covering_ = false;
    bool hidden_ = false;
};

}  // namespace mewlin::window
