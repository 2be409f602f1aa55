// DXPuppetModel, the model table and the runtime's device callbacks.
#include "puppet/DXPuppetModel.h"

#include <d3dx9.h>

#include "engine/device/D3DDevice.h"
#include "engine/files/USFile.h"
#include "engine/util/USLogManager.h"
#include "engine/util/USSingleton.h"
#include "puppet/Puppet.h"

using puppet::MotionQueueManager;
using puppet::PuppetMotion;

// The destructor calls this too, so it runs again after an explicit Release; each step does
// nothing on members that are already empty, so the second run changes nothing.
void DXPuppetModel::Release() {
    motions_.clear();
    ReleaseModel();
    queues_.clear();
    eyeBlink_.reset();
}

void DXPuppetModel::ReleaseModel() {
    // The textures are released through the model while it still exists; only then does reset
    // delete it.
    if (model_) model_->releaseAllTextures();
    model_.reset();
}

void DXPuppetModel::ReleaseDeviceObjects() {
    if (model_) model_->releaseDeviceObjects();
}

bool DXPuppetModel::LoadModel(const char* file) {
    CUSFile image;
    if (!image.Load(file)) return false;
    // A second load replaces the model; the old one is released rather than lost.
    ReleaseModel();
    model_.reset(PuppetModelD3D::loadModel(image.data, static_cast<int>(image.size)));
    model_->setDevice(GetD3DDevice());
    // Each successful load makes a new eye-blink motion and drops any earlier one; a failed load
    // leaves the model and the eye-blink motion as they were.
    eyeBlink_ = std::make_unique<puppet::EyeBlinkMotion>();
    eyeBlink_->setInterval(4000);
    return true;
}

bool DXPuppetModel::LoadTexture(const char* file) {
    CUSFile image;
    // A texture needs a loaded model; without one, the file is not read at all.
    if (!model_ || !image.Load(file)) return false;
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(D3DXCreateTextureFromFileInMemory(GetD3DDevice(), image.data, image.size, &texture))) {
        US_LOG("Failed load PuppetTexture [%s]\n", file);
        return false;
    }
    // The number advances only on success: of three loads where the second fails, the first gets 0
    // and the third gets 1.
    model_->setTexture(nextTextureNo_++, texture);
    return true;
}

std::unique_ptr<PuppetMotion> DXPuppetModel::ReadMotion(const char* file) {
    CUSFile text;
    if (!text.LoadText(file)) return nullptr;
    std::unique_ptr<PuppetMotion> motion(
        PuppetMotion::loadMotion(reinterpret_cast<const char*>(text.data), static_cast<int>(text.size)));
    // Whatever fade and loop settings the file holds are overridden here, for both LoadMotion and
    // SetMotion.
    motion->fadeInMsec = 0;
    motion->fadeOutMsec = 0;
    motion->loop = false;
    return motion;
}

bool DXPuppetModel::LoadMotion(const char* file) {
    std::unique_ptr<PuppetMotion> motion = ReadMotion(file);
    if (!motion) return false;
    motions_.push_back(std::move(motion));
    return true;
}

bool DXPuppetModel::SetMotion(int index, const char* file) {
    if (index < 0) return false;
    // The new motion is read before the list changes, so a bad index or a bad file leaves the list
    // as it was.
    std::unique_ptr<PuppetMotion> motion = ReadMotion(file);
    if (!motion) return false;
    // Growing the list fills the gaps with empty places: with two motions, index 4 makes the list
    // five long, with places 2 and 3 empty.
    if (motions_.size() <= static_cast<size_t>(index)) motions_.resize(static_cast<size_t>(index) + 1);
    // A queue may still run the motion it replaces: stop it there first.
    if (PuppetMotion* old = motions_[static_cast<size_t>(index)].get()) {
        for (QueueEntry& q : queues_)
            for (const std::unique_ptr<puppet::MotionQueueEnt>& e : q.queue->entries())
                if (e->motion == old) e->motion = nullptr;
    }
    // Assigning here deletes the old motion, which is why the queue entries were cleared of it
    // first.
    motions_[static_cast<size_t>(index)] = std::move(motion);
    return true;
}

PuppetMotion* DXPuppetModel::GetMotion(int index) {
    return index >= 0 && static_cast<size_t>(index) < motions_.size() ? motions_[static_cast<size_t>(index)].get() : nullptr;
}

void DXPuppetModel::StartMotion(int queue, int motion) {
    MotionQueueManager* q = GetMotionQueue(queue);
    // Queue or motion numbers out of range are ignored, but an empty place still passes a null
    // motion on to the queue.
    if (!q || motion < 0 || static_cast<size_t>(motion) >= motions_.size()) return;
    q->startMotion(motions_[static_cast<size_t>(motion)].get(), false);
    // One current-motion number is kept for all queues: it is the last motion started on any of
    // them.
    currentMotion_ = motion;
}

void DXPuppetModel::SetQueueEnabled(int queue, bool enabled) {
    if (queue >= 0 && static_cast<size_t>(queue) < queues_.size()) queues_[static_cast<size_t>(queue)].enabled = enabled;
}

bool DXPuppetModel::IsQueueEnabled(int queue) {
    return queue >= 0 && static_cast<size_t>(queue) < queues_.size() && queues_[static_cast<size_t>(queue)].enabled;
}

void DXPuppetModel::Update() {
    if (!model_) return;
    // Queues run in the order they were added; a disabled queue keeps its motions but adds nothing
    // to the model.
    for (QueueEntry& q : queues_)
        if (q.enabled) q.queue->updateParam(model_.get());
    model_->update();
}

void DXPuppetModel::Draw() {
    if (model_) model_->draw();
}

bool DXPuppetModel::IsQueueFinished(int queue) {
    // IsQueueEnabled checks the range first, so the index is used here only when it is inside the
    // list.
    return IsQueueEnabled(queue) && queues_[static_cast<size_t>(queue)].queue->isFinished();
}

void DXPuppetModel::AddMotionQueue() { queues_.push_back({std::make_unique<MotionQueueManager>(), true}); }

MotionQueueManager* DXPuppetModel::GetMotionQueue(int queue) {
    return queue >= 0 && static_cast<size_t>(queue) < queues_.size() ? queues_[static_cast<size_t>(queue)].queue.get() : nullptr;
}

PuppetModelTable& GetPuppetModelTable() { return *CUSSingleton<PuppetModelTable>::GetInstance(); }

bool CreatePuppetModel(PuppetModelHandle& handle, const char* file) {
    auto model = std::make_unique<DXPuppetModel>();
    // The model is loaded before it is registered, and the handle is written only once both steps
    // succeed.
    if (!model->LoadModel(file)) return false;
    PuppetModelHandle added;
    if (!GetPuppetModelTable().Add(std::move(model), &added)) return false;
    handle = added;
    return true;
}

DXPuppetModel* GetPuppetModel(PuppetModelHandle handle) { return GetPuppetModelTable().Get(handle); }

void ReleasePuppetDeviceObjects() {
    PuppetModelTable& table = GetPuppetModelTable();
    // The table's First/Next cursor walks every registered model.
    for (DXPuppetModel* m = table.First(); m; m = table.Next()) m->ReleaseDeviceObjects();
}

void ShutdownPuppet() {
    // Every model is released before the runtime is disposed.
    GetPuppetModelTable().ReleaseAll();
    Puppet::dispose();
}
