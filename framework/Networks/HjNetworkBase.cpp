#include "framework/Networks/HjNetworkBase.h"

#include <poll.h>

#include <exception>

#include "VeldrinSettings.h"
#include "framework/Common/CustomDataStruct/StreamBufferPool.h"
#include "framework/Common/Logger.h"
#include "framework/Networks/SocketErrors.h"

namespace Networks {

using CustomDataStruct::ByteArray;
using CustomDataStruct::StreamBuffer;
using CustomDataStruct::StreamBufferPool;

namespace {

const char kHandlerFailure[] = "Got the fucking exception :";
const char kServerClosed[] = "receive from server 0 bytes,closed it\nObject name: 'DisposeEX'.";
// Delivered packet arrays the receive queue keeps for the receive thread to fill again.
constexpr std::size_t kReceiveSpareBytes = std::size_t{16} << 20;

}  // namespace

namespace {
// Every client alive, in creation order, for LiveFigures.
std::mutex gListLock;
std::vector<HjNetworkBase*> gList;
std::uint64_t gListed = 0;
}  // namespace

HjNetworkBase::HjNetworkBase(std::int32_t maxBytesOnceSent, std::int32_t maxReceiveBuffer)
    : mMaxBytesOnceSent(maxBytesOnceSent), mMaxReceiveBuffer(maxReceiveBuffer) {
  mTempMsgList.reserve(10);
  mReceiveMsgQueue.set_maxBytes(static_cast<std::size_t>(veldrin::settings::kSocketReceiveQueueBytes));
  mReceiveMsgQueue.set_maxSpareBytes(kReceiveSpareBytes);
  std::lock_guard lock(gListLock);
  mListId = ++gListed;
  gList.push_back(this);
}

void HjNetworkBase::Unlist() {
  std::lock_guard lock(gListLock);
  if (mListId == 0) return;
  std::erase(gList, this);
  mListId = 0;
}

void HjNetworkBase::SendQueued(std::size_t& packets, std::size_t& bytes) const { packets = bytes = 0; }

std::vector<HjNetworkBase::Figures> HjNetworkBase::LiveFigures() {
  std::lock_guard lock(gListLock);
  std::vector<Figures> all;
  all.reserve(gList.size());
  for (const HjNetworkBase* c : gList) {
    Figures& f = all.emplace_back();
    f.id = c->mListId;
    f.host = c->mIp;
    f.port = c->mPort;
    f.state = c->mStatus.load();
    f.receivePackets = c->mReceiveMsgQueue.count();
    f.receiveBytes = c->mReceiveMsgQueue.bytes();
    c->SendQueued(f.sendPackets, f.sendBytes);
  }
  return all;
}

HjNetworkBase::~HjNetworkBase() {
  Unlist();
  // The derived class has stopped its workers; this only guards a receive thread left running by one
  // that did not (the thread must not outlive the object it reads).
  StopReceiveThread();
}

void HjNetworkBase::Dispose() { Close(); }

void HjNetworkBase::OnConnected() {
  // CONNECTED and the NORMAL event come before the workers exist: a connection the server ends at
  // once is then reported after its connect, and the worker that sees the end finds CONNECTED and
  // closes it, instead of an early end being overwritten by CONNECTED for good.
  mStatus.store(SOCKSTAT::CONNECTED);
  ReportSocketConnected(ESocketError::NORMAL, "Connect successfully");
  StartAllThread();
}

void HjNetworkBase::StartAllThread() {
  std::lock_guard control(mControlLock);
  if (mReceiveThread.joinable()) return;
  auto stop = std::make_shared<EventFd>();
  mReceiveWork.store(true);
  mReceiveStop = stop;
  mReceiveThread = std::thread([this, stop] { ReceiveThread(stop); });
}

void HjNetworkBase::StopAllThread() {
  std::lock_guard control(mControlLock);
  // Joined first, so no packet of this connection can be queued after the queue was emptied.
  StopReceiveThread();
  mReceiveMsgQueue.Dispose();
}

void HjNetworkBase::StopReceiveThread() {
  if (!mReceiveThread.joinable()) return;
  mReceiveWork.store(false);
  mReceiveStop->Signal();
  mReceiveThread.join();
  mReceiveThread = std::thread();
  mReceiveStop.reset();
}

void HjNetworkBase::DoClose() {
  std::shared_ptr<Socket> socket = ClientSocket();
  if (socket) {
    socket->Close();
    if (socket->Connected()) throw SocketFailure("Should close socket first!");
  }
  SetClientSocket(nullptr);
  StopAllThread();
}

void HjNetworkBase::Close() { CloseWith(ESocketError::ERROR_5, "Disconnected!"); }

void HjNetworkBase::CloseWith(std::int32_t result, std::string msg) {
  std::lock_guard control(mControlLock);
  if (!ClientSocket()) return;
  mStatus.store(SOCKSTAT::CLOSED);
  try {
    DoClose();
    ReportSocketClosed(result, std::move(msg));
  } catch (const std::exception& e) {
    ReportSocketClosed(ESocketError::ERROR_4, e.what());
  }
}

void HjNetworkBase::Connect() {
  std::lock_guard control(mControlLock);
  try {
    Close();
    DoConnect();
  } catch (const ObjectClosedError& e) {
    mStatus.store(SOCKSTAT::CLOSED);
    ReportSocketConnected(ESocketError::ERROR_3, e.what());
  } catch (const std::exception& e) {
    mStatus.store(SOCKSTAT::CLOSED);
    ReportSocketConnected(ESocketError::ERROR_4, e.what());
  }
}

void HjNetworkBase::SendMessage(ByteArray msgObj) {
  // No transport here: the array simply goes back to the pool.
  StreamBufferPool::RecycleBuffer(std::move(msgObj));
}

void HjNetworkBase::SetHostPort(std::string ip, std::int32_t port) {
  mIp = std::move(ip);
  mPort = port;
}

std::shared_ptr<Socket> HjNetworkBase::ClientSocket() const {
  std::lock_guard lock(mSocketLock);
  return mClientSocket;
}

void HjNetworkBase::SetClientSocket(std::shared_ptr<Socket> socket) {
  std::lock_guard lock(mSocketLock);
  mClientSocket = std::move(socket);
}

void HjNetworkBase::CloseIfConnected() {
  SOCKSTAT expected = SOCKSTAT::CONNECTED;
  mStatus.compare_exchange_strong(expected, SOCKSTAT::CLOSED);
}

ConnectionHandler HjNetworkBase::OnConnect() const {
  std::lock_guard lock(mNetworkEvtLock);
  return mOnConnect;
}

void HjNetworkBase::set_OnConnect(ConnectionHandler handler) {
  std::lock_guard lock(mNetworkEvtLock);
  mOnConnect = std::move(handler);
}

ConnectionHandler HjNetworkBase::OnClosed() const {
  std::lock_guard lock(mNetworkEvtLock);
  return mOnClosed;
}

void HjNetworkBase::set_OnClosed(ConnectionHandler handler) {
  std::lock_guard lock(mNetworkEvtLock);
  mOnClosed = std::move(handler);
}

void HjNetworkBase::ReportSocketConnected(std::int32_t result, std::string msg) {
  std::lock_guard lock(mNetworkEvtLock);
  if (!mOnConnect) return;
  mNetworkEvtList.push_back(HjNetworkEvt{this, result, std::move(msg), mOnConnect});
  mNetworkEvtCount.store(mNetworkEvtList.size());
}

void HjNetworkBase::ReportSocketClosed(std::int32_t result, std::string msg) {
  std::lock_guard lock(mNetworkEvtLock);
  if (!mOnClosed) return;
  mNetworkEvtList.push_back(HjNetworkEvt{this, result, std::move(msg), mOnClosed});
  mNetworkEvtCount.store(mNetworkEvtList.size());
}

void HjNetworkBase::AddNetworkEvt(HjNetworkEvt evt) {
  std::lock_guard lock(mNetworkEvtLock);
  mNetworkEvtList.push_back(std::move(evt));
  mNetworkEvtCount.store(mNetworkEvtList.size());
}

void HjNetworkBase::UpdateNetwork() {
  UpdatePacket();
  UpdateEvt();
}

void HjNetworkBase::UpdatePacket() {
  if (mReceiveMsgQueue.Empty()) return;
  // The batch leaves mTempMsgList for the walk, so a handler that pumps again cannot disturb it.
  std::vector<ByteArray> batch;
  batch.swap(mTempMsgList);
  mReceiveMsgQueue.MoveTo(batch);
  try {
    for (const ByteArray& bytes : batch) {
      if (mReceivePkgHandle) mReceivePkgHandle(bytes);
    }
  } catch (const std::exception& e) {
    Logger::LogError(std::string(kHandlerFailure) + e.what());
  }
  // Kept for the receive thread's next packets (up to a limit; the rest is freed).
  mReceiveMsgQueue.Recycle(batch);
  if (mTempMsgList.capacity() < batch.capacity()) mTempMsgList.swap(batch);
}

void HjNetworkBase::UpdateEvt() {
  if (mNetworkEvtCount.load() == 0) return;  // an event recorded at this moment is seen next frame
  for (std::size_t next = 0;; ++next) {
    HjNetworkEvt evt;
    {
      std::lock_guard lock(mNetworkEvtLock);
      if (next >= mNetworkEvtList.size()) {
        // Cleared under the same hold that saw the end: nothing recorded meanwhile is lost.
        mNetworkEvtList.clear();
        mNetworkEvtCount.store(0);
        return;
      }
      evt = std::move(mNetworkEvtList[next]);
      mNetworkEvtList[next].evtHandle = nullptr;  // delivered: a nested walk skips it
    }
    try {
      if (evt.evtHandle) evt.evtHandle(evt.sender, evt.result, evt.msg);
    } catch (const std::exception& e) {
      Logger::LogError(std::string(kHandlerFailure) + e.what());
      std::lock_guard lock(mNetworkEvtLock);
      mNetworkEvtList.clear();
      mNetworkEvtCount.store(0);
      return;
    }
  }
}

void HjNetworkBase::ReceiveThread(const std::shared_ptr<EventFd>& stop) {
  std::shared_ptr<StreamBuffer> buffer;
  std::int32_t result = ESocketError::NORMAL;
  std::string message;
  try {
    buffer = StreamBufferPool::GetStream(mMaxReceiveBuffer, false, true);
    const std::int32_t size = buffer->size();
    std::int32_t bufferCurLen = 0;
    while (mReceiveWork.load()) {
      std::shared_ptr<Socket> socket = ClientSocket();
      if (!socket) {
        // No socket yet: look again shortly, waking at once when asked to stop.
        pollfd wake{stop->fd(), POLLIN, 0};
        ::poll(&wake, 1, 10);
        continue;
      }
      const long readLen = socket->Receive(buffer->GetBuffer().data() + bufferCurLen,
                                           static_cast<std::size_t>(size - bufferCurLen), stop.get());
      if (readLen == Socket::kCancelled || !mReceiveWork.load()) break;
      if (readLen == 0) throw ObjectClosedError(kServerClosed);
      if (readLen < 0) throw SocketFailure("Unknow exception, readLen < 0" + std::to_string(readLen));
      bufferCurLen += static_cast<std::int32_t>(readLen);
      DoReceive(*buffer, bufferCurLen);
      if (bufferCurLen == size) {
        throw SocketFailure("Receive from sever no enough buff size:" + std::to_string(bufferCurLen));
      }
    }
  } catch (const ObjectClosedError& e) {
    result = ESocketError::ERROR_3;
    message = e.what();
  } catch (const std::exception& e) {
    result = ESocketError::ERROR_4;
    message = e.what();
  }
  if (buffer) StreamBufferPool::RecycleStream(std::move(buffer));
  CloseIfConnected();
  // A failure that a local stop caused (the socket shut down under a blocked read) is no event: the
  // close reports ERROR_5 itself.
  if (result != ESocketError::NORMAL && mReceiveWork.load()) ReportSocketClosed(result, message);
}

}  // namespace Networks
