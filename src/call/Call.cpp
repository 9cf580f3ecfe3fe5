#include "call/Call.h"

#include <QDateTime>
#include <exception>

#include "app/ErrorLog.h"
#include "call/PendingHistory.h"
#include "service/ServerRequest.h"
#include "service/ServiceTask.h"
#include "service/ServiceTypes.h"
#include "sqlite/SqliteDB.h"
#include "stores/ContactStore.h"
#include "stores/HistoryStore.h"
#include "telephony/PjsuaApp.h"

namespace {

// The error log's file field of everything a call logs, as for the window that shows it.
const char kModule[] = "DialingDlg";

QString DurationText(int seconds) {
    return QString::asprintf("%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

}  // namespace

Call::Call(PjsuaApp* engine, SqliteDB& contactDb, ServerRequest* locator, QObject* parent)
    : QObject(parent), engine_(engine), db_(contactDb), locator_(locator) {
    durationTimer_.setInterval(1000);
    connect(&durationTimer_, &QTimer::timeout, this, &Call::OnDurationTick);
    if (engine != nullptr) {
        connect(engine, &PjsuaApp::callState, this, &Call::OnCallState);
        connect(engine, &PjsuaApp::networkReachableChanged, this, &Call::OnNetworkReachable);
    }
    // Rows an earlier run could not write are tried soon.
    if (db_.IsOpen()) PendingHistory::Instance().Open(db_);
}

Call::~Call() {
    // The call goes (its window is removed): one more try for what it could not write.
    if (PendingHistory::Instance().Forget(this) && db_.IsOpen()) PendingHistory::Instance().WriteKept(db_);
}

int Call::PendingHistoryRows() {
    return PendingHistory::Instance().Count();
}

void Call::SetNumber(const std::string& number) {
    try {
        number_ = number;
        const std::optional<NumberOwner> owner = ContactStore(db_).FindByNumber(number_);
        ++lookup_;  // a location still on its way for an earlier number is not this one's
        if (!owner) {
            name_.clear();
            city_.clear();
            if (locator_ != nullptr) {
                if (ServerRequest::LocatesByService(number_)) {
                    LocateLater(*locator_);
                } else {
                    LocationInfo info;  // the area-code table: no network
                    locator_->GetLocating(number_, info);
                    city_ = info.city;
                }
            }
        } else {
            city_ = owner->city;
            name_ = owner->name;
        }
        emit calledChanged();
    } catch (...) {
        QUELMI_LOG(kModule, "SetCallNumber function exception");  // what is shown stays
    }
}

// A mobile number's location comes from the location service, off the GUI
// thread: the call is placed at once and the location filled in when it
// arrives. The answer goes to this object's parent, which outlives it: if the
// call has gone, its history row still gets the location.
void Call::LocateLater(const ServerRequest& request) {
    QPointer<Call> self(this);
    QObject* receiver = parent() != nullptr ? parent() : this;
    SqliteDB* db = &db_;
    const int lookup = lookup_;
    const std::string number = number_;
    ServiceTask::Run<std::string>(
        receiver, request,
        [number](ServerRequest& service) {
            LocationInfo info;
            service.GetLocating(number, info);
            return info.city;
        },
        [self, receiver, db, lookup, number](const std::string& city) {
            if (city.empty()) return;
            if (self) {
                if (self->lookup_ == lookup) self->OnLocation(city);
                return;
            }
            PendingHistory::Instance().FillCity(db->GetPath(), number, city);
            if (HistoryStore(*db).FillCity(std::string(), number, city))
                QMetaObject::invokeMethod(receiver, "historyChanged");
        });
}

void Call::OnLocation(const std::string& city) {
    city_ = city;
    PendingHistory::Instance().FillCity(this, city);
    emit calledChanged();
    if (historyWritten_ && HistoryStore(db_).FillCity(name_, number_, city_)) emit historyChanged();
}

void Call::OnCallState(const CallInfo& info) {
    // An outgoing call reports "calling" first; adopt its id if the dial pad has not told it yet.
    if (id_ < 0 && info.state == CallStateCode::kCalling) id_ = info.id;
    if (info.id != id_) return;
    bool networkEnded = false;
    switch (info.state) {
        case CallStateCode::kCalling:
            active_ = true;
            hungUp_ = false;
            if (engine_) OnNetworkReachable(engine_->NetworkReachable());
            break;
        case CallStateCode::kEarly:
            MarkForHistory();
            break;
        case CallStateCode::kConfirmed:
            // A far end may answer without ringing first: an answered call is always recorded.
            MarkForHistory();
            StartDuration();
            ApplyLevels();
            break;
        case CallStateCode::kDisconnected:
            // A call the engine had to give up while the network was away says so.
            networkEnded = networkLost_ && !hungUp_;
            active_ = false;
            networkLost_ = false;
            QUELMI_LOG(kModule, info.last_status_text);
            End();
            break;
        default:
            break;
    }
    emit stateChanged(info, networkEnded);
}

// The call is recorded when it ends, starting from the first ringing or answer.
void Call::MarkForHistory() {
    if (recordHistory_ || historyWritten_) return;
    recordHistory_ = true;
    startTime_ = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

void Call::OnNetworkReachable(bool reachable) {
    if (!active_) return;
    networkLost_ = !reachable;
    emit networkLostChanged(networkLost_);
}

void Call::StartDuration() {
    seconds_ = 0;
    quality_.Reset();
    durationTimer_.start();
    emit secondsChanged(seconds_);
}

void Call::OnDurationTick() {
    ++seconds_;
    emit secondsChanged(seconds_);
    if (engine_) OnQualitySample(engine_->CurrentCallQuality());
}

void Call::OnQualitySample(const CallQualitySample& sample) {
    quality_.Feed(sample);
    emit qualityChanged();
}

void Call::ApplyLevels() {
    if (!engine_) return;
    const float speaker = engine_->SpeakerLevel();
    const float mic = engine_->MicLevel();
    engine_->PjsuaSetSpeakerMuted(speakerMuted_);
    engine_->PjsuaSetSpeakerLevel(speaker);
    engine_->PjsuaSetMicLevel(micMuted_ ? 0.0f : mic);
    emit levelsApplied(static_cast<int>(speaker * 100), static_cast<int>(mic * 100));
}

void Call::End() {
    try {
        durationTimer_.stop();
        quality_.Reset();
        if (seconds_ > 0) emit accountInfoRequested();
        if (recordHistory_) WriteHistory();
        seconds_ = 0;
    } catch (...) {
        QUELMI_LOG(kModule, "EndTimer function exception");
    }
}

void Call::WriteHistory() {
    PendingHistory& pending = PendingHistory::Instance();
    // While an import holds the file, this thread does not wait for it (the
    // busy wait would stop the windows): the row goes to the retries at once.
    const bool importing = ContactStore::Importing();
    bool changed = !importing && pending.WriteKept(db_);
    const std::string duration = DurationText(seconds_).toStdString();
    if (!importing && HistoryStore(db_).RecordCall(name_, number_, city_, startTime_, duration)) {
        historyWritten_ = true;
        changed = true;
    } else {
        QUELMI_LOG(kModule, "WriteHistory failed, kept to retry");  // no number: the log outlives 清空
        pending.Keep(db_, this, {name_, number_, city_, startTime_, duration, 1});
        emit historyWriteFailed();
    }
    if (changed) emit historyChanged();
    recordHistory_ = false;
}

void Call::Hangup() {
    hungUp_ = true;
    if (engine_) engine_->PjsuaHangup();
}

void Call::SetMicLevel(int percent) {
    if (engine_) engine_->PjsuaSetMicLevel(percent * 0.01f);
}

void Call::SetSpeakerLevel(int percent) {
    if (engine_) engine_->PjsuaSetSpeakerLevel(percent * 0.01f);
}

void Call::MuteSpeaker() {
    speakerMuted_ = true;
    // Silent without touching the kept level, which the next call starts with.
    if (engine_) engine_->PjsuaSetSpeakerMuted(true);
}

void Call::UnmuteSpeaker(int percent) {
    speakerMuted_ = false;
    if (engine_) {
        engine_->PjsuaSetSpeakerMuted(false);
        engine_->PjsuaSetSpeakerLevel(percent * 0.01f);
    }
}
