/** The fixed backdrop behind the frame; the colour scheme paints it as a soft glow. */
export function Background() {
  return (
    <div class="bg" aria-hidden="true">
      <div class="scene-scrim" />
    </div>
  );
}
