#include "framework/Networks/HjTcpNetwork.h"

#include <poll.h>

#include <chrono>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "VeldrinSettings.h"
#include "engine/core/Console.h"
#include "framework/Common/CustomDataStruct/StreamBufferPool.h"
#include "framework/Common/Logger.h"
#include "framework/Networks/IPv6SupportMidleware.h"
#include "framework/Networks/SocketErrors.h"

namespace Networks {

using CustomDataStruct::ByteArray;
using CustomDataStruct::StreamBuffer;
using CustomDataStruct::StreamBufferPool;

namespace {

constexpr std::int32_t kHeaderSize = 4;
// Packets cut from the receive buffer per hand-over to the receive queue.
constexpr std::size_t kPacketsPerBatch = 128;

std::int32_t ReadBigEndianInt32(const std::uint8_t* p) {
  const std::uint32_t v =
      (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
  return static_cast<std::int32_t>(v);
}

void WaitForStop(const EventFd& stop, int milliseconds) {
  pollfd wake{stop.fd(), POLLIN, 0};
  ::poll(&wake, 1, milliseconds);
}

}  // namespace

HjTcpNetwork::HjTcpNetwork(std::int32_t maxBytesOnceSent, std::int32_t maxReceiveBuffer)
    : HjNetworkBase(maxBytesOnceSent, maxReceiveBuffer) {
  mSendMsgQueue.set_maxBytes(static_cast<std::size_t>(veldrin::settings::kSocketSendQueueBytes));
}

HjTcpNetwork::~HjTcpNetwork() {
  Unlist();  // LiveFigures reads the send queue, which goes with this object
  // Every thread of this client ends before its members go: a timeout thread stops waiting, a connect
  // in progress is abandoned by closing its socket, the workers are joined.
  mDestroying.store(true);
  mTimeoutObject.Abandon();
  Close();
  ReapThreads(true);
  StopAllThread();
}

void HjTcpNetwork::Dispose() {
  mSendMsgQueue.Dispose();
  Close();
}

void HjTcpNetwork::DoConnect() {
  ReapThreads(false);
  std::string newServerIp;
  AddressFamily family = AddressFamily::InterNetwork;
  IPv6SupportMidleware::getIPType(mIp, std::to_string(mPort), newServerIp, family);
  if (!newServerIp.empty()) mIp = newServerIp;
  mTimeoutObject.Reset();
  // Resolved before the socket exists, so an attempt that cannot start leaves no socket behind.
  const SocketAddress address = Socket::Resolve(mIp, mPort, family);
  std::shared_ptr<Socket> socket = Socket::Create(family);
  SetClientSocket(socket);
  StartRetiredThread([this, socket, address] { ConnectCompletion(socket, address); });
  mStatus.store(SOCKSTAT::CONNECTING);
  StartConnectTimeoutThread();
}

void HjTcpNetwork::ConnectCompletion(const std::shared_ptr<Socket>& socket, SocketAddress address) {
  mIsConnectionSuccessful.store(false);
  try {
    socket->Connect(address);
  } catch (const std::exception&) {
    return;  // refused, unreachable or closed meanwhile: the timeout thread reports it
  }
  std::lock_guard control(ControlLock());
  // Closed meanwhile (or replaced by a newer attempt): this completion is stale.
  if (mDestroying.load() || ClientSocket() != socket || socket->IsClosed()) return;
  mIsConnectionSuccessful.store(true);
  mTimeoutObject.Set();
  StopConnectTimeoutThread();
  try {
    OnConnected();
  } catch (const std::exception& e) {
    ReportSocketConnected(ESocketError::ERROR_4, e.what());
    Close();
  }
}

void HjTcpNetwork::StartConnectTimeoutThread() {
  std::lock_guard lock(mThreadLock);
  if (mConnectTimeoutThread.thread.joinable()) return;
  auto done = std::make_shared<std::atomic<bool>>(false);
  mConnectTimeoutThread.done = done;
  mConnectTimeoutThread.thread = std::thread([this, done, timeoutMs = mConnectTimeoutMs.load()] {
    ConnectTimeoutThread(timeoutMs);
    done->store(true);
  });
}

void HjTcpNetwork::StopConnectTimeoutThread() {
  std::lock_guard lock(mThreadLock);
  if (!mConnectTimeoutThread.thread.joinable()) return;
  mRetired.push_back(std::move(mConnectTimeoutThread));
  mConnectTimeoutThread = Retired{};
}

void HjTcpNetwork::ConnectTimeoutThread(int timeoutMs) {
  const bool signalled = mTimeoutObject.WaitOne(std::chrono::milliseconds(timeoutMs));
  if (mDestroying.load()) return;
  if (!signalled) {
    // Report, close and end the watch in one hold of the control lock: a Connect made in answer to
    // the time-out (from its handler, say) then finds this attempt closed and no timeout thread
    // referenced, so this close never reaches the new attempt and the new attempt gets a time-out
    // of its own.
    std::lock_guard control(ControlLock());
    // An attempt that was closed meanwhile is over: there is nothing left to time out.
    if (mStatus.load() == SOCKSTAT::CONNECTING) {
      ReportSocketConnected(ESocketError::ERROR_6, "ConnectTimeout!!!");
      Close();
    }
    RetireOwnTimeoutThread();
    return;
  }
  engine::Console::Write(engine::LogType::Log, mIsConnectionSuccessful.load() ? "连接完毕" : "连接失败");
  RetireOwnTimeoutThread();
}

void HjTcpNetwork::RetireOwnTimeoutThread() {
  std::lock_guard lock(mThreadLock);
  // A thread that was already let go must not let go of the one watching a newer attempt.
  if (mConnectTimeoutThread.thread.get_id() != std::this_thread::get_id()) return;
  mRetired.push_back(std::move(mConnectTimeoutThread));
  mConnectTimeoutThread = Retired{};
}

void HjTcpNetwork::StartRetiredThread(std::function<void()> body) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([body = std::move(body), done] {
    body();
    done->store(true);
  });
  std::lock_guard lock(mThreadLock);
  mRetired.push_back(Retired{std::move(thread), std::move(done)});
}

void HjTcpNetwork::ReapThreads(bool all) {
  for (;;) {
    std::vector<Retired> finished;
    {
      std::lock_guard lock(mThreadLock);
      if (all && mConnectTimeoutThread.thread.joinable()) {
        mRetired.push_back(std::move(mConnectTimeoutThread));
        mConnectTimeoutThread = Retired{};
      }
      for (auto it = mRetired.begin(); it != mRetired.end();) {
        if (all || it->done->load()) {
          finished.push_back(std::move(*it));
          it = mRetired.erase(it);
        } else {
          ++it;
        }
      }
    }
    if (finished.empty()) return;
    for (Retired& r : finished) r.thread.join();
    if (!all) return;
  }
}

void HjTcpNetwork::StartAllThread() {
  std::lock_guard control(ControlLock());
  HjNetworkBase::StartAllThread();
  if (mSendThread.joinable()) return;
  auto stop = std::make_shared<EventFd>();
  mSendWork.store(true);
  mSendStop = stop;
  mSendThread = std::thread([this, stop] { SendThread(stop); });
}

void HjTcpNetwork::StopAllThread() {
  std::lock_guard control(ControlLock());
  HjNetworkBase::StopAllThread();
  StopSendThread();
  mSendMsgQueue.Dispose();
}

void HjTcpNetwork::StopSendThread() {
  if (!mSendThread.joinable()) return;
  mSendWork.store(false);
  mSendSemaphore.ProduceResrouce(1);
  mSendStop->Signal();
  mSendThread.join();
  mSendThread = std::thread();
  mSendStop.reset();
}

void HjTcpNetwork::DoClose() {
  // The workers learn first that this stop is local, so what the shutdown does to their blocked
  // calls is not reported as a failure of the connection.
  mReceiveWork.store(false);
  mSendWork.store(false);
  if (std::shared_ptr<Socket> socket = ClientSocket()) {
    try {
      socket->Shutdown();
    } catch (const std::exception& e) {
      engine::Console::Write(engine::LogType::Log, std::string("HjTcpNetwork DoClose Error:") + e.what());
    }
  }
  HjNetworkBase::DoClose();
}

void HjTcpNetwork::DoReceive(StreamBuffer& streamBuffer, std::int32_t& bufferCurLen) {
  try {
    std::uint8_t* bytes = streamBuffer.GetBuffer().data();
    std::int32_t start = 0;
    bool malformed = false;
    std::int32_t length = 0;
    // The packets are framed and handed over a batch at a time: each batch takes its arrays (those
    // the main thread has delivered, else pooled ones) in one hold of the queue lock, and joins the
    // queue in one more. Batches of bounded size let the main thread deliver the arrays of one batch,
    // and give them back, while the next is cut.
    while (!malformed) {
      mReceivedLengths.clear();
      const std::int32_t batchStart = start;
      while (mReceivedLengths.size() < kPacketsPerBatch && bufferCurLen - start >= kHeaderSize) {
        length = ReadBigEndianInt32(bytes + start);
        // A length that does not even cover its own header cannot frame a packet: whatever follows
        // would be read out of step.
        if (length < kHeaderSize) {
          malformed = true;
          break;
        }
        if (std::int64_t{start} + length > bufferCurLen) break;
        mReceivedLengths.push_back(length);
        start += length;
      }
      if (mReceivedLengths.empty()) break;
      mReceiveMsgQueue.TakeSpares(mReceivedLengths, mReceivedBatch);
      const std::uint8_t* from = bytes + batchStart;
      for (std::size_t i = 0; i < mReceivedLengths.size(); ++i) {
        std::memcpy(mReceivedBatch[i].data(), from, static_cast<std::size_t>(mReceivedLengths[i]));
        from += mReceivedLengths[i];
      }
      // The packets cut before a malformed length are good and go up too; so do those that still fit
      // when the queue fills up (the main thread has not taken what came before).
      if (!mReceiveMsgQueue.AddRange(mReceivedBatch)) {
        throw std::length_error("receive queue full: more than " + std::to_string(mReceiveMsgQueue.maxBytes()) +
                                " bytes of packets wait for delivery");
      }
    }
    if (malformed) {
      throw std::length_error("packet length " + std::to_string(length) + " is shorter than its 4-byte header");
    }
    if (start > 0) {
      bufferCurLen -= start;
      if (bufferCurLen > 0) std::memmove(bytes, bytes + start, static_cast<std::size_t>(bufferCurLen));
    }
  } catch (const std::exception& e) {
    StreamBufferPool::RecycleBuffers(mReceivedBatch);  // arrays left over by a failure on the way
    mReceivedBatch.clear();
    Logger::LogError("Tcp receive package err : {0}\n {1}", e.what(), "   at Networks::HjTcpNetwork::DoReceive");
    // The stream cannot be framed any further: end the connection (ERROR_4).
    throw SocketFailure(e.what());
  }
}

void HjTcpNetwork::SendMessage(ByteArray msgObj) {
  if (msgObj.isNull()) return;
  if (!mSendMsgQueue.Add(std::move(msgObj))) {
    CloseWith(ESocketError::ERROR_4,
              "send queue full: more than " + std::to_string(mSendMsgQueue.maxBytes()) + " bytes wait to be sent");
    return;
  }
  mSendSemaphore.ProduceResrouce(1);
}

void HjTcpNetwork::SendThread(const std::shared_ptr<EventFd>& stop) {
  std::vector<ByteArray> work;
  work.reserve(10);
  while (mSendWork.load()) {
    std::shared_ptr<Socket> socket = ClientSocket();
    if (!socket || !socket->Connected()) {
      WaitForStop(*stop, 10);
      continue;
    }
    mSendSemaphore.WaitResource(1);
    if (mSendMsgQueue.Empty()) continue;
    mSendMsgQueue.MoveTo(work);
    std::int32_t result = ESocketError::NORMAL;
    std::string message;
    try {
      for (const ByteArray& msg : work) {
        if (!mSendWork.load()) continue;
        std::size_t sent = 0;
        while (sent < msg.size()) {
          const long n = socket->Send(msg.data() + sent, msg.size() - sent, stop.get());
          if (n <= 0) break;  // cancelled, or nothing written: the rest of this message is given up
          sent += static_cast<std::size_t>(n);
        }
      }
    } catch (const ObjectClosedError& e) {
      result = ESocketError::ERROR_1;
      message = e.what();
    } catch (const std::exception& e) {
      result = ESocketError::ERROR_2;
      message = e.what();
    }
    StreamBufferPool::RecycleBuffers(work);
    work.clear();
    if (result != ESocketError::NORMAL) {
      CloseIfConnected();
      if (mSendWork.load()) ReportSocketClosed(result, message);
      break;
    }
  }
  CloseIfConnected();
}

void HjTcpNetwork::SendQueued(std::size_t& packets, std::size_t& bytes) const {
  packets = mSendMsgQueue.count();
  bytes = mSendMsgQueue.bytes();
}

}  // namespace Networks
