/*
 * Runs an LV2 plugin as a stereo effect through lilv. The constructor finds and checks the plugin,
 * instantiates it, connects each port to memory owned by State and then activates it. process()
 * copies a block into the input buffers, runs the plugin and copies the result back over the
 * caller's samples. The ports are connected once, so those buffers must stay where they are for
 * the instance's lifetime.
 */
#include "Platform/Plugins/LV2EffectInstance.hpp"

#include "Platform/Plugins/LV2World.hpp"

#include <algorithm>
#include <cmath>

struct LV2EffectInstance::State {
    std::shared_ptr<LV2World> world;
    LilvInstance* instance = nullptr;
    std::size_t maximumBlockFrames = 0;
    std::vector<float> controls;
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<float>> outputs;

    // The body runs before the members are destroyed, so the plugin is deactivated and freed while
    // its buffers and the world still exist.
    ~State() {
        if (instance) {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }
};

LV2EffectInstance::LV2EffectInstance(const std::string& pluginURI, double sampleRate, std::size_t maximumBlockFrames)
    : state_(std::make_unique<State>()) {
    // state_ is already built here, so a throw below still runs ~State(), which skips an instance
    // that is null.
    State& state = *state_;
    state.world = std::make_shared<LV2World>();
    state.maximumBlockFrames = maximumBlockFrames;
    const LilvPlugin* plugin = state.world->plugin(pluginURI);
    if (!plugin) {
        throw LV2EffectError("The LV2 plugin " + pluginURI + " is not installed");
    }
    if (!state.world->describeEffect(plugin)) {
        throw LV2EffectError("The LV2 plugin " + pluginURI + " cannot run as an effect here");
    }
    state.instance = lilv_plugin_instantiate(plugin, sampleRate, state.world->features());
    if (!state.instance) {
        throw LV2EffectError("The LV2 plugin " + pluginURI + " failed to instantiate");
    }
    const std::uint32_t portCount = lilv_plugin_get_num_ports(plugin);
    // One slot per port, audio ports included, so a port's index is also its slot. Sized before
    // connecting because growing the vector later would move the floats the plugin points to.
    state.controls.assign(portCount, 0.0f);
    for (std::uint32_t index = 0; index < portCount; ++index) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        switch (state.world->portKind(plugin, port)) {
        case LV2World::PortKind::audioInput:
            state.inputs.emplace_back(maximumBlockFrames, 0.0f);
            // Growing the outer vector moves the inner ones but not their samples, so pointers
            // connected earlier stay valid.
            lilv_instance_connect_port(state.instance, index, state.inputs.back().data());
            break;
        case LV2World::PortKind::audioOutput:
            state.outputs.emplace_back(maximumBlockFrames, 0.0f);
            lilv_instance_connect_port(state.instance, index, state.outputs.back().data());
            break;
        case LV2World::PortKind::controlInput: {
            LilvNode* defaultValue = nullptr;
            // Only the default is requested. A port without one keeps the 0 set above, and the
            // returned node is ours to free.
            lilv_port_get_range(plugin, port, &defaultValue, nullptr, nullptr);
            if (defaultValue) {
                state.controls[index] = lilv_node_as_float(defaultValue);
                lilv_node_free(defaultValue);
            }
            lilv_instance_connect_port(state.instance, index, &state.controls[index]);
            break;
        }
        case LV2World::PortKind::controlOutput:
            lilv_instance_connect_port(state.instance, index, &state.controls[index]);
            break;
        default:
            lilv_instance_connect_port(state.instance, index, nullptr);
            break;
        }
    }
    lilv_instance_activate(state.instance);
}

LV2EffectInstance::~LV2EffectInstance() = default;

void LV2EffectInstance::process(float* left, float* right, std::size_t frameCount) noexcept {
    State& state = *state_;
    // The connected buffers hold maximumBlockFrames samples, so a longer request is cut: with a
    // maximum of 512, a call for 600 processes 512.
    const std::size_t frames = std::min(frameCount, state.maximumBlockFrames);
    if (state.inputs.size() == 1) {
        for (std::size_t frame = 0; frame < frames; ++frame) {
            // A mono plugin gets the average: 1.0 on the left and 0.5 on the right give 0.75.
            state.inputs[0][frame] = 0.5f * (left[frame] + right[frame]);
        }
    } else {
        // Needs at least two audio inputs.
        std::copy_n(left, frames, state.inputs[0].begin());
        std::copy_n(right, frames, state.inputs[1].begin());
    }
    lilv_instance_run(state.instance, static_cast<std::uint32_t>(frames));
    const std::vector<float>& outputLeft = state.outputs[0];
    // A single output is copied to both sides.
    const std::vector<float>& outputRight = state.outputs.size() > 1 ? state.outputs[1] : state.outputs[0];
    std::copy_n(outputLeft.begin(), frames, left);
    std::copy_n(outputRight.begin(), frames, right);
}
