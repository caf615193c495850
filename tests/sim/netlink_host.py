# A host of the network link for the launcher test: reads TLK.json in HOME,
# connects, and reserves the unit twice, the second time with a foreign
# control ID, printing both status blocks.
import os, socket, struct
cfg = {}
for line in open(os.environ["HOME"] + "/Documents/TLK/TLK.json"):
    line = line.strip().rstrip(",")
    if ":" in line:
        k, v = line.split(":", 1)
        cfg[k.strip().strip('"')] = v.strip().strip('"')
s = socket.create_connection((cfg["IpAddr"], int(cfg["ScSiPort"])))
print("greeting", s.recv(126))
seq = 0
def req(function, direction, ep, data=b"", length=None):
    global seq
    seq += 1
    length = len(data) if length is None else length
    h = struct.pack(">IIIIIHHIIIII", 1, seq, 1, direction, ep, function, 0, 2, length, 0, 0, 0) + bytes([0x40,4,0,0,0,0,12,0])
    s.sendall(h + data)
    r = b""
    while len(r) < 52: r += s.recv(52 - len(r))
    n = struct.unpack(">I", r[28:32])[0] if direction == 1 else 0
    d = b""
    while len(d) < n: d += s.recv(n - len(d))
    return d
for ctrl in (0x4B53, 0x1111):
    req(0x17, 0, 0, bytes([0xE6, ctrl >> 8, ctrl & 255] + [0]*8 + [2]))
    print("status", req(0x09, 1, 1, length=3).hex())
