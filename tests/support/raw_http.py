"""HTTP requests written byte by byte to a server on 127.0.0.1: for what curl will not send
(a body shorter than its Content-Length, a head split at chosen places)."""
import socket
import time

PATIENCE = 30.0


def multipart(boundary, parts):
    """A multipart/form-data body from (name, filename or None, data bytes) triples; a
    fourth member, when given, is header lines that come before Content-Disposition."""
    body = b""
    for name, filename, data, *before in parts:
        disposition = b'form-data; name="' + name.encode() + b'"'
        if filename is not None:
            disposition += b'; filename="' + filename + b'"'
        body += (b"--" + boundary + b"\r\n" + b"".join(before) + b"Content-Disposition: " +
                 disposition + b"\r\nContent-Type: application/octet-stream\r\n\r\n" + data +
                 b"\r\n")
    return body + b"--" + boundary + b"--\r\n"


def post_head(port, target, boundary, length):
    return ("POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
            "Content-Type: multipart/form-data; boundary=%s\r\nContent-Length: %d\r\n\r\n"
            % (target, port, boundary.decode(), length)).encode()


def exchange(port, pieces, half_close=False):
    """Sends each piece on its own, a moment apart so that each is likely read apart, says
    it is done when asked, and reads the answer until the server closes: (status, body
    bytes); status 0 when none came."""
    with socket.create_connection(("127.0.0.1", port), timeout=PATIENCE) as peer:
        peer.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        for n, piece in enumerate(pieces):
            if n:
                time.sleep(0.005)
            peer.sendall(piece)
        if half_close:
            peer.shutdown(socket.SHUT_WR)
        answer = b""
        while True:
            try:
                got = peer.recv(65536)
            except ConnectionResetError:
                break
            if not got:
                break
            answer += got
    head, _, body = answer.partition(b"\r\n\r\n")
    status = int(head.split(b" ")[1]) if head.startswith(b"HTTP/1.1 ") else 0
    return status, body


def in_pieces(data, size):
    return [data[at:at + size] for at in range(0, len(data), size)]
