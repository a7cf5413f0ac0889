// The small Join button of a server listed on the Mods and Workshop pages. It follows the rule of
// every Play (`playBlock`): while DayZ runs it starts no join, the server being played says so,
// and the others say why not.
import { Icon } from "../frame/Icon";
import { playBlock, type GameOn } from "./playing";

export function ServerJoinButton({
  serverKey,
  name,
  title,
  game,
  onPlay,
}: {
  serverKey: string;
  /** The server's name, for the button's accessible name. */
  name: string;
  /** The tooltip while the button can join. */
  title: string;
  game: GameOn;
  onPlay: (key: string) => void;
}) {
  const block = playBlock(serverKey, game);
  if (block?.kind === "playing") {
    return (
      <button type="button" class="gbtn sm" disabled title={block.title} aria-label={`${block.label}: ${name}`}>
        {block.short}
      </button>
    );
  }
  if (block) {
    return (
      <button type="button" class="gbtn ico sm" disabled title={block.title} aria-label={`Can't join ${name}: ${block.label}`}>
        <Icon name="play" small />
      </button>
    );
  }
  return (
    <button type="button" class="gbtn ico sm" title={title} aria-label={`Join ${name}`} onClick={() => onPlay(serverKey)}>
      <Icon name="play" small />
    </button>
  );
}
