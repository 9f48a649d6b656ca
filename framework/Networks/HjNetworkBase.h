// HjNetworkBase: the transport-independent core of the game's server connection.
//
// It owns the connection state, the receive thread, the queue of received packets and the list of
// pending connection events, and hands packets and events to the main thread once per frame in
// UpdateNetwork: packets first (ReceivePkgHandle, in arrival order), then events (OnConnect/OnClosed,
// in the order they were recorded, including events recorded while the walk runs). Handlers run on
// the thread that calls UpdateNetwork, with no lock held, so a handler may call any operation of the
// client (Close, Connect, SendMessage, ...) except destroying it. A handler that throws is logged
// ("Got the fucking exception :" and the message) and the rest of that batch is dropped.
//
// The transport (connecting, framing, sending) comes from a derived class (HjTcpNetwork).
//
// Threads: the public operations belong to the main thread (the scripts); the connect-timeout thread
// of the transport may call Close concurrently, which is safe: connecting, closing and starting or
// stopping the workers are serialised by one control lock that the workers themselves never take.
// The state and the run flags are sequentially consistent atomics. Handler properties may be set from
// any thread. Failures on worker threads never escape: they end the thread and become OnClosed events.
//
// Ownership: a packet array is valid only during the ReceivePkgHandle call (it goes back to the array
// pool right after); a handler must copy what it keeps. The derived class must stop every thread in
// its destructor (HjTcpNetwork does).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/Common/CustomDataStruct/ByteArray.h"
#include "framework/Common/CustomDataStruct/StreamBuffer.h"
#include "framework/Networks/ESocketError.h"
#include "framework/Networks/EventFd.h"
#include "framework/Networks/HjNetworkEvt.h"
#include "framework/Networks/MessageQueue.h"
#include "framework/Networks/SOCKSTAT.h"
#include "framework/Networks/Socket.h"

namespace Networks {

// A packet handler: one received packet, header included, valid only during the call.
using PacketHandler = std::function<void(const CustomDataStruct::ByteArray& bytes)>;

class HjNetworkBase : public std::enable_shared_from_this<HjNetworkBase> {
 public:
  // State CLOSED; the receive queue holds up to 10 packets before it grows.
  HjNetworkBase(std::int32_t maxBytesOnceSent, std::int32_t maxReceiveBuffer);
  virtual ~HjNetworkBase();
  HjNetworkBase(const HjNetworkBase&) = delete;
  HjNetworkBase& operator=(const HjNetworkBase&) = delete;

  // Closes the client; it can be connected again afterwards.
  virtual void Dispose();

  // What a client holds, for diagnostics.
  struct Figures {
    std::uint64_t id = 0;  // 1 for the first client made in the process
    std::string host;
    std::int32_t port = 0;
    SOCKSTAT state = SOCKSTAT::CLOSED;
    std::size_t receivePackets = 0, receiveBytes = 0;  // received, not yet delivered
    std::size_t sendPackets = 0, sendBytes = 0;        // queued, not yet sent
  };
  // The figures of every client alive, oldest first. A client leaves the list when its destruction
  // begins (the transport's destructor calls Unlist first). Main thread, where the address is set.
  static std::vector<Figures> LiveFigures();

 protected:
  // Starts a connect attempt; must eventually call OnConnected on success. Throws on failure
  // (ObjectClosedError for a closed object, anything else otherwise).
  virtual void DoConnect() = 0;
  // Sets CONNECTED, reports NORMAL "Connect successfully", then starts the workers.
  virtual void OnConnected();

 public:
  // Starts the receive thread if there is none.
  virtual void StartAllThread();
  // Stops and joins the receive thread, then drops the received packets not yet delivered.
  virtual void StopAllThread();

 protected:
  // Closes the socket, drops it and stops the workers; throws "Should close socket first!" when the
  // socket still reports connected after closing.
  virtual void DoClose();

 public:
  // Closes the current connection, if there is a socket: state CLOSED, then ERROR_5 "Disconnected!"
  // on OnClosed (ERROR_4 with the failure's message when closing fails). No socket: nothing happens.
  virtual void Close();

  // Byte limits of the queues between the workers and the main thread (defaults from the build
  // settings). Packets received but not yet delivered beyond the receive limit end the connection
  // with ERROR_4 "receive queue full ..." (the packets queued before still arrive); the send limit is
  // the transport's (HjTcpNetwork).
  std::size_t maxReceiveQueueBytes() const { return mReceiveMsgQueue.maxBytes(); }
  void set_maxReceiveQueueBytes(std::size_t bytes) { mReceiveMsgQueue.set_maxBytes(bytes); }

 protected:
  // Receive thread: takes every complete packet from the front `bufferCurLen` bytes of the buffer and
  // moves the incomplete rest to the front, updating `bufferCurLen`. Throws to end the connection.
  virtual void DoReceive(CustomDataStruct::StreamBuffer& receiveStreamBuffer, std::int32_t& bufferCurLen) = 0;

 public:
  // Main thread, once per frame: delivers the waiting packets, then the waiting events.
  virtual void UpdateNetwork();
  // Nothing here; the transport queues the packet for sending.
  virtual void SendMessage(CustomDataStruct::ByteArray msgObj);

  // The server address for the next Connect.
  void SetHostPort(std::string ip, std::int32_t port);
  // Closes any current connection, then starts a new attempt. A failure to start is reported on
  // OnConnect (ERROR_3 for an object already closed, ERROR_4 otherwise) and leaves the state CLOSED.
  void Connect();

  bool IsConnect() const { return mStatus.load() == SOCKSTAT::CONNECTED; }
  std::int32_t getStatus() const { return static_cast<std::int32_t>(mStatus.load()); }
  // The current socket, or null when closed.
  std::shared_ptr<Socket> ClientSocket() const;

  ConnectionHandler OnConnect() const;
  void set_OnConnect(ConnectionHandler handler);
  ConnectionHandler OnClosed() const;
  void set_OnClosed(ConnectionHandler handler);
  // Read only by UpdateNetwork: set it on the thread that pumps.
  const PacketHandler& ReceivePkgHandle() const { return mReceivePkgHandle; }
  void set_ReceivePkgHandle(PacketHandler handler) { mReceivePkgHandle = std::move(handler); }

 protected:
  // Record an event for the current OnConnect / OnClosed handler; nothing when it is unset.
  void ReportSocketConnected(std::int32_t result, std::string msg);
  void ReportSocketClosed(std::int32_t result, std::string msg);
  // Close, reporting `result` and `msg` on OnClosed instead of ERROR_5 "Disconnected!".
  void CloseWith(std::int32_t result, std::string msg);
  // Appends an event under mNetworkEvtLock. Any thread.
  void AddNetworkEvt(HjNetworkEvt evt);

  void UpdatePacket();
  void UpdateEvt();
  // Body of the receive thread; `stop` wakes it when StopAllThread asks it to end.
  void ReceiveThread(const std::shared_ptr<EventFd>& stop);

  void SetClientSocket(std::shared_ptr<Socket> socket);
  // The send queue's arrays and bytes; none here.
  virtual void SendQueued(std::size_t& packets, std::size_t& bytes) const;
  // Takes the client off the list of LiveFigures; idempotent.
  void Unlist();
  // A worker that ends sets CLOSED only when it finds CONNECTED, so it never overwrites the state
  // of a newer attempt.
  void CloseIfConnected();
  // Serialises Connect, Close and the start and stop of the workers (recursive: Connect closes).
  std::recursive_mutex& ControlLock() { return mControlLock; }

  mutable std::mutex mNetworkEvtLock;
  std::vector<HjNetworkEvt> mNetworkEvtList;
  // mNetworkEvtList.size(), written under mNetworkEvtLock: lets a frame without events skip the lock.
  std::atomic<std::size_t> mNetworkEvtCount{0};
  std::int32_t mMaxBytesOnceSent;
  std::int32_t mMaxReceiveBuffer;
  std::string mIp;
  std::int32_t mPort = 0;
  std::atomic<SOCKSTAT> mStatus{SOCKSTAT::CLOSED};
  std::thread mReceiveThread;
  std::shared_ptr<EventFd> mReceiveStop;
  std::atomic<bool> mReceiveWork{false};
  std::vector<CustomDataStruct::ByteArray> mTempMsgList;
  MessageQueue mReceiveMsgQueue{10};

 private:
  void StopReceiveThread();

  std::recursive_mutex mControlLock;
  mutable std::mutex mSocketLock;
  std::uint64_t mListId = 0;  // 0 once off the list
  std::shared_ptr<Socket> mClientSocket;
  // Guarded by mNetworkEvtLock, so an event always carries the handler set when it was recorded.
  ConnectionHandler mOnConnect;
  ConnectionHandler mOnClosed;
  PacketHandler mReceivePkgHandle;
};

}  // namespace Networks
