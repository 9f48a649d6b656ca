// HjTcpNetwork: the TCP socket client the game scripts use to talk to the game server.
//
// Wire format (server to client): packets back to back, each a 4-byte big-endian signed total length
// L (header included, 4 <= L <= maxReceiveBuffer) followed by L - 4 body bytes. Each packet is handed
// up whole, header included, as one pooled array of exactly L bytes. A length below 4 or above the
// receive buffer ends the connection with ERROR_4. Client to server: every array given to SendMessage
// is written unchanged, in call order, with nothing added.
//
// Connecting: DoConnect resolves the address on the calling thread (a bad port or an unknown host is
// reported as ERROR_4), then connects on a completion thread of its own; a connect-timeout thread
// reports ERROR_6 "ConnectTimeout!!!" and closes (ERROR_5) when no connection came within
// connectTimeoutMs() (CONNECT_TIMEOUT_MS unless set; an attempt closed meanwhile reports nothing). A refused or
// unreachable server therefore shows as ERROR_6 then ERROR_5. While connected, a receive thread and a send thread serve
// the socket.
//
// Closing shuts the socket down (waking blocked workers), joins the workers and drops the socket; the
// descriptor is released only when no thread holds the socket object any more. A local Close reports
// only ERROR_5; a failure the workers see on their own (server gone, write failed) comes first as
// ERROR_1..ERROR_4.
//
// Threads: as HjNetworkBase. SendMessage only queues (never blocks on the network). The destructor
// stops every thread (it may wait for a connect in progress to be abandoned) and must not run inside
// a handler of this client.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "VeldrinSettings.h"
#include "framework/Networks/HjNetworkBase.h"
#include "framework/Networks/HjSemaphore.h"
#include "framework/Networks/ManualResetEvent.h"
#include "framework/Networks/MessageQueue.h"

namespace Networks {

class HjTcpNetwork : public HjNetworkBase {
 public:
  // The default connect time-out (the setting VELDRIN_SOCKET_CONNECT_TIMEOUT_MS, 2000 unless built otherwise).
  static constexpr int CONNECT_TIMEOUT_MS = veldrin::settings::kSocketConnectTimeoutMs;

  HjTcpNetwork(std::int32_t maxBytesOnceSent, std::int32_t maxReceiveBuffer);
  ~HjTcpNetwork() override;

  // Drops the queued outgoing messages, then closes.
  void Dispose() override;

 protected:
  void DoConnect() override;

 public:
  // The receive thread, then the send thread, each if there is none.
  void StartAllThread() override;
  // The base stop, then stops and joins the send thread and drops the messages not yet sent.
  void StopAllThread() override;

 protected:
  void DoClose() override;
  void DoReceive(CustomDataStruct::StreamBuffer& streamBuffer, std::int32_t& bufferCurLen) override;
  void SendQueued(std::size_t& packets, std::size_t& bytes) const override;

 public:
  // Queues the array for the send thread; the client owns it from now on (null arrays are ignored).
  // An array that would take the queue past maxSendQueueBytes() (a peer that does not read) is
  // dropped and the connection ends with ERROR_4 "send queue full ...".
  void SendMessage(CustomDataStruct::ByteArray msgObj) override;
  std::size_t maxSendQueueBytes() const { return mSendMsgQueue.maxBytes(); }
  // How long an attempt waits for its connection; a change applies to the attempts started after it.
  // Any thread.
  int connectTimeoutMs() const { return mConnectTimeoutMs.load(); }
  void set_connectTimeoutMs(int ms) { mConnectTimeoutMs.store(ms); }
  void set_maxSendQueueBytes(std::size_t bytes) { mSendMsgQueue.set_maxBytes(bytes); }
  // Starts a connect-timeout thread unless one is referenced.
  virtual void StartConnectTimeoutThread();
  // Drops the reference to the connect-timeout thread; the thread itself runs on to its end.
  virtual void StopConnectTimeoutThread();

 private:
  // A thread that is no longer referenced but not yet joined.
  struct Retired {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void ConnectCompletion(const std::shared_ptr<Socket>& socket, SocketAddress address);
  void ConnectTimeoutThread(int timeoutMs);
  // Called by a timeout thread as it ends: drops the reference when it is to that thread itself.
  void RetireOwnTimeoutThread();
  void SendThread(const std::shared_ptr<EventFd>& stop);
  void StopSendThread();
  // Starts a thread that is joined later (when it is done, or at destruction).
  void StartRetiredThread(std::function<void()> body);
  // Joins the retired threads that are done (all of them when `all`, waiting for each).
  void ReapThreads(bool all);

  std::atomic<int> mConnectTimeoutMs{CONNECT_TIMEOUT_MS};
  std::mutex mThreadLock;  // guards mConnectTimeoutThread and mRetired
  Retired mConnectTimeoutThread;
  std::vector<Retired> mRetired;
  std::thread mSendThread;
  std::shared_ptr<EventFd> mSendStop;
  std::atomic<bool> mSendWork{false};
  HjSemaphore mSendSemaphore;
  MessageQueue mSendMsgQueue{10};
  std::atomic<bool> mIsConnectionSuccessful{false};
  ManualResetEvent mTimeoutObject{false};
  std::atomic<bool> mDestroying{false};
  // Receive thread only: the lengths of the packets framed in one read, and their arrays.
  std::vector<int> mReceivedLengths;
  std::vector<CustomDataStruct::ByteArray> mReceivedBatch;
};

}  // namespace Networks
