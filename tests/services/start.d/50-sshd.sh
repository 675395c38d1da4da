# OpenSSH sshd for the SFTP tests, on 127.0.0.1 only, with its own host key, config and a
# throwaway user. Three ports: $VC_SSH_PORT takes every login method, +1 only
# keyboard-interactive, +2 only public keys. Uploads land in the user's home folder.
set -euo pipefail
source "$VC_SERVICES_LIB"
port=${VC_SSH_PORT:-2222}
port_kbd=$((port + 1))
port_key=$((port + 2))
dir="$VC_SERVICES_DIR/sshd"
vc_claim_ports sshd "$port" "$port_kbd" "$port_key"
user="vcsftp$port"
password='Secr3t!pw'
passphrase='Fr4se-chave'
mkdir -p "$dir/authkeys" "$dir/keys" "$dir/home" /run/sshd
chmod 755 "$VC_SERVICES_DIR" "$dir" "$dir/home"

ssh-keygen -q -t ed25519 -N '' -C vc-test-host -f "$dir/host_ed25519"
# Client keys: OpenSSH ed25519 without and with a pass phrase, PEM RSA with one.
ssh-keygen -q -t ed25519 -N '' -C vc-plain -f "$dir/keys/id_plain"
ssh-keygen -q -t ed25519 -N "$passphrase" -C vc-protected -f "$dir/keys/id_protected"
ssh-keygen -q -t rsa -b 2048 -m PEM -N "$passphrase" -C vc-rsa-pem -f "$dir/keys/id_rsa_pem"
cat "$dir"/keys/*.pub > "$dir/authkeys/$user"

userdel -r "$user" >/dev/null 2>&1 || true
useradd -m -d "$dir/home/$user" -s /bin/sh "$user"
echo "$user:$password" | chpasswd
echo "$user" > "$dir/user"

cat > "$dir/sshd_config" <<CFG
ListenAddress 127.0.0.1:$port
ListenAddress 127.0.0.1:$port_kbd
ListenAddress 127.0.0.1:$port_key
HostKey $dir/host_ed25519
PidFile $dir/sshd.pid
LogLevel DEBUG1
UsePAM yes
PasswordAuthentication yes
KbdInteractiveAuthentication yes
PubkeyAuthentication yes
PubkeyAcceptedAlgorithms +ssh-rsa
AuthorizedKeysFile $dir/authkeys/%u
StrictModes no
AllowUsers $user
PermitRootLogin no
X11Forwarding no
AllowTcpForwarding no
Subsystem sftp internal-sftp
ForceCommand internal-sftp
Match LocalPort $port_kbd
  PasswordAuthentication no
  PubkeyAuthentication no
  AuthenticationMethods keyboard-interactive
Match LocalPort $port_key
  PasswordAuthentication no
  KbdInteractiveAuthentication no
  AuthenticationMethods publickey
CFG

/usr/sbin/sshd -t -f "$dir/sshd_config"
/usr/sbin/sshd -D -f "$dir/sshd_config" -E "$dir/sshd.log" </dev/null >/dev/null 2>&1 &
echo $! > "$dir/sshd.pid.start"
vc_wait_ready sshd "$(cat "$dir/sshd.pid.start")" "$dir/sshd.log" "$port" "$port_kbd" "$port_key"

cat >>"$VC_SERVICES_ENV" <<ENV
SSH_HOST=127.0.0.1
SSH_PORT=$port
SSH_PORT_KBD=$port_kbd
SSH_PORT_KEY=$port_key
SSH_USER=$user
SSH_PASSWORD=$password
SSH_HOME=$dir/home/$user
SSH_LOG=$dir/sshd.log
SSH_HOST_KEY=$dir/host_ed25519.pub
SSH_KEY_PLAIN=$dir/keys/id_plain
SSH_KEY_PROTECTED=$dir/keys/id_protected
SSH_KEY_RSA_PEM=$dir/keys/id_rsa_pem
SSH_KEY_PASSPHRASE=$passphrase
ENV
